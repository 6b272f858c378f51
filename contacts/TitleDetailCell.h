#pragma once

#include <QWidget>

class QLabel;

// A row of the details screens: a title at the left, a detail text at the right, and a
// disclosure chevron or a control (a switch) at the right end when given.
class TitleDetailCell : public QWidget {
    Q_OBJECT
public:
    TitleDetailCell(const QString &title, const QString &detail, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_textLabel; }
    QLabel *detailTextLabel() const { return m_detailTextLabel; }
    void setShowsDisclosure(bool shows);
    // `accessory` stands 10 points from the right edge, centred in the row's height.
    void setAccessory(QWidget *accessory);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_textLabel;
    QLabel *m_detailTextLabel;
    QLabel *m_disclosure = nullptr;
    QWidget *m_accessory = nullptr;
    QWidget *m_line;
};
