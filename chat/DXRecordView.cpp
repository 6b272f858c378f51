/*
 * The recording overlay shown while the record button is held: a dimmed rounded background, a
 * level-meter image and a localized hint. A Timer ticking every 50 ms reads the recorder's level
 * from the device manager and swaps the meter image. The bar's record-button calls start and stop
 * that timer and switch the hint between its plain and red forms, and hiding the overlay stops the
 * timer as well. An event filter on the parent, moved along whenever the overlay is reparented,
 * keeps it centred at every size the parent takes.
 */
#include "chat/DXRecordView.h"

#include "chat/EMCDDeviceManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"

#include <QEvent>
#include <QLabel>

namespace {
// One meter step in milliseconds, so the image changes up to 20 times a second.
constexpr int kMeterStepMs = 50;
}

DXRecordView::DXRecordView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_timer(new Timer(this))
{
    setGeometry(frame);
    const int w = frame.width();
    const int h = frame.height();

    auto *background = new PlainLabel(this);
    background->setGeometry(0, 0, w, h);
    background->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 153); border-radius: 5px;"));

    m_meter = new PlainLabel(this);
    // The meter keeps 10 px clear on each side and along the bottom.
    m_meter->setGeometry(10, 0, w - 20, h - 10);
    m_meter->setAlignment(Qt::AlignCenter);
    // Starts at silence: level 0 passes no threshold, because 0 > 0 is false, so the first image
    // is the 001 one.
    showMeter(meterImageName(0));

    m_hint = new PlainLabel(this);
    // The hint sits in the bottom 30 px of the overlay, across the lower part of the meter.
    m_hint->setGeometry(5, h - 30, w - 10, 25);
    m_hint->setAlignment(Qt::AlignCenter);
    QFont font = m_hint->font();
    font.setPixelSize(13);
    m_hint->setFont(font);
    setHint("message.toolBar.record.upCancel", false);

    m_timer->setInterval(kMeterStepMs);
    connect(m_timer, &Timer::timeout, this, &DXRecordView::setVoiceImage);
    // Only the parent's resizes are watched; event() moves this filter whenever the parent
    // changes.
    if (parent)
        parent->installEventFilter(this);
}

bool DXRecordView::event(QEvent *event)
{
    // The filter must come off before the change, because afterwards parentWidget() already names
    // the new parent.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = QWidget::event(event);
    // Checked after the base handler has run, so parentWidget() here is the new parent.
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        centre();
    } else if (event->type() == QEvent::Show) {
        // The parent may have been resized while the overlay was hidden, so it is centred again on
        // each show.
        centre();
    }
    return handled;
}

bool DXRecordView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QWidget::eventFilter(watched, event);
}

void DXRecordView::centre()
{
    // Without a parent the overlay stays where it is. Integer halves: a 375×667 host and a 160×160
    // overlay give (107, 253).
    if (QWidget *host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

void DXRecordView::setHint(const char *key, bool red)
{
    m_red = red;
    m_hint->setText(Localization::text(key));
    m_hint->setStyleSheet(red ? QStringLiteral("color: white; border-radius: 5px; background: red;")
                              : QStringLiteral("color: white; border-radius: 5px; background: transparent;"));
}

QString DXRecordView::hintText() const
{
    return m_hint->text();
}

void DXRecordView::showMeter(const QString &name)
{
    m_meterImage = name;
    m_meter->setPixmap(ImageLibrary::named(name, m_meter->size()));
}

void DXRecordView::recordButtonTouchDown()
{
    setHint("message.toolBar.record.upCancel", false);
    // The first new image comes after one 50 ms step; until then the last image stays.
    m_timer->start();
}

void DXRecordView::recordButtonTouchUpInside()
{
    // Only the meter stops; the hint and the image stay as they were.
    m_timer->stop();
}

void DXRecordView::recordButtonTouchUpOutside()
{
    m_timer->stop();
}

void DXRecordView::recordButtonDragInside()
{
    setHint("message.toolBar.record.upCancel", false);
}

void DXRecordView::recordButtonDragOutside()
{
    setHint("message.toolBar.record.loosenCancel", true);
}

bool DXRecordView::isMetering() const
{
    return m_timer->isActive();
}

QString DXRecordView::meterImageName(double level)
{
    // Nineteen thresholds 0, 0.05, ..., 0.90, each passed when the level is greater.
    static constexpr double thresholds[] = {0,    0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45,
                                            0.50, 0.55, 0.60, 0.65, 0.70, 0.75, 0.80, 0.85, 0.90};
    // Counts the thresholds the level is strictly above: 0.12 passes 0, 0.05 and 0.10, giving 3
    // and so image 004. Anything above 0.90 passes all 19 (020), and 0 or less passes none (001).
    int passed = 0;
    for (double threshold : thresholds)
        if (level > threshold)
            ++passed;
    // The number is padded to three digits with zeros.
    return QStringLiteral("VoiceSearchFeedback%1").arg(passed + 1, 3, 10, QLatin1Char('0'));
}

void DXRecordView::setVoiceImage()
{
    showMeter(meterImageName(EMCDDeviceManager::sharedInstance()->emPeekRecorderVoiceMeter()));
}

void DXRecordView::hideEvent(QHideEvent *event)
{
    // The meter only runs while the overlay is on screen.
    m_timer->stop();
    // The base handler still runs after the timer has stopped.
    QWidget::hideEvent(event);
}
