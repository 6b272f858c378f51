#pragma once

#include "platform/ui/PageControl.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class Timer;

// The Home tab: a banner of activities, five entry tiles, the featured teacher, a carousel of
// hot activities and the card halls, all from one answer of "shop/index.ajax". The last good
// answer is kept ("HomePageData") and drawn at once; the fresh one replaces it. Both carousels
// page every 2.2 s while the page is on screen and stand still while it is covered.
class HomeController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kPageIntervalMs = 2200;

    explicit HomeController(QObject *parent = nullptr);

    // Starts decoding the bundled pictures the page's first frame shows: the tiles' icons and
    // the placeholders shown until the page's own pictures come in.
    static void preloadFirstFrame();

    // Outlets, made when the view loads.
    QScrollArea *scrollView() const { return m_scrollView; }
    QScrollArea *smallScrollView() const { return m_smallScrollView; }
    PageControl *pageControl() const { return m_pageControl; }
    QWidget *lbView() const { return m_lbView; }
    QWidget *msView() const { return m_msView; }
    QPushButton *msTitle() const { return m_msTitle; }
    QLabel *msImageView() const { return m_msImageView; }
    QLabel *msHeadName() const { return m_msHeadName; }
    QLabel *msHeadTitle() const { return m_msHeadTitle; }
    QLabel *msDetail() const { return m_msDetail; }
    // Covers the teacher block under its title: opens the featured teacher.
    QPushButton *msDetailButton() const { return m_msDetailButton; }
    QWidget *rmView() const { return m_rmView; }
    QPushButton *rmTitle() const { return m_rmTitle; }
    QScrollArea *rmScrollView() const { return m_rmScrollView; }
    PageControl *rmPageControl() const { return m_rmPageControl; }
    QWidget *pgView() const { return m_pgView; }
    QWidget *pgTitleView() const { return m_pgTitleView; }
    QPushButton *pgTitle() const { return m_pgTitle; }

    // What the page holds and shows.
    QVariantMap teacher() const { return m_teacher; }
    QVariantList activityList() const { return m_activityList; }
    QVariantList brandList() const { return m_brandList; }
    // The page each carousel shows; -1 before its first step.
    int currentPage() const { return _currentPage; }
    int currentPageRM() const { return _currentPageRM; }

    void getHomeData();
    void reloadHomePage();
    void pageChange();
    void pageChangeRM();
    // After a swipe of either carousel: it stays on the page it settled on.
    void scrollViewDidEndDecelerating(QScrollArea *scrollView);
    // A tile, by its tag (200..204).
    void lbButtonClick(QWidget *sender);
    // A card-hall row, by its button's tag (500 + 10 x row).
    void toPGDetailMethod(QWidget *sender);
    void msButtonClick();
    void msDetailButtonClick();
    void rmButtonClick();
    void pgButtonClick();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void createContentViewUI();
    void takeHomeData(const QVariantMap &data);
    void fillCarousel(const QVariantList &activities, QScrollArea *carousel, PageControl *dots, int pageWidth);
    void fireNowIfShown(Timer *timer);
    void reloadHallRows();
    void push(ViewController *controller);

    QPointer<QScrollArea> m_scrollView;
    QPointer<QScrollArea> m_smallScrollView;
    QPointer<PageControl> m_pageControl;
    QPointer<QWidget> m_lbView;
    QPointer<QWidget> m_msView;
    QPointer<QPushButton> m_msTitle;
    QPointer<QLabel> m_msImageView;
    QPointer<QLabel> m_msHeadName;
    QPointer<QLabel> m_msHeadTitle;
    QPointer<QLabel> m_msDetail;
    QPointer<QPushButton> m_msDetailButton;
    QPointer<QWidget> m_rmView;
    QPointer<QPushButton> m_rmTitle;
    QPointer<QScrollArea> m_rmScrollView;
    QPointer<PageControl> m_rmPageControl;
    QPointer<QWidget> m_pgView;
    QPointer<QWidget> m_pgTitleView;
    QPointer<QPushButton> m_pgTitle;

    QVariantMap m_teacher;
    QVariantList m_activityList;
    QVariantList m_brandList;
    QVariantList _smallScrollViewImg;
    // Children of the page: they stop when it goes.
    Timer *_timer = nullptr;
    Timer *_timerRM = nullptr;
    int _currentPage = -1;
    int _currentPageRM = -1;
    int m_screenWidth = 0;
    bool m_drawn = false; // the page's first frame is on screen
};
