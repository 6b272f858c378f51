#pragma once

#include <QColor>
#include <QWidget>

// The dots under a paging view: one per page, the shown page highlighted. It takes no touches.
class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    // Kept within the pages.
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    // Hidden while there is one page or none.
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);

    void setPageIndicatorTintColor(const QColor &colour);
    void setCurrentPageIndicatorTintColor(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    QColor m_dot = QColor(255, 255, 255, 128);
    QColor m_currentDot = Qt::white;
};
