/*
 * addRows builds the details row with its switch, and three do-not-disturb rows, each with a
 * checkmark shown only on the row matching the stored status. refresh loads the service's options
 * into the int working copy, and taps change only that copy; the all-day mode needs a confirmation
 * first. save turns the copy into PushOptions and sends only what PushOptions::edited returns.
 * Until refresh or a mode choice sets a status, save writes nothing.
 */
#include "core/PushOptionsForm.h"

#include "core/AppColours.h"
#include "core/EMAlertView.h"
#include "core/MenuRow.h"
#include "platform/foundation/Localization.h"
#include "platform/messaging/MessagingClient.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"

#include <QLabel>

namespace {
// One mode row: its text key, the status value it stores, and the start and end hours written with
// it.
struct Mode {
    const char *key;
    int status;
    int start;
    int end;
};
// The row index equals the status value, which checkedModeRow relies on; the night mode runs from
// 22 to 7, and off stores -1 hours.
const Mode kModes[] = {{"setting.open", 0, 0, 24}, {"setting.nightOpen", 1, 22, 7}, {"setting.close", 2, -1, -1}};
} // namespace

PushOptionsForm::PushOptionsForm(QObject *parent)
    : QObject(parent)
{
}

void PushOptionsForm::addRows(MenuList *list)
{
    auto *details = new MenuRow(QString(), Localization::text("setting.showDetail"), 50);
    details->setShowsIndicator(false);
    // Created without a parent; setAccessoryView hands it to the row.
    m_pushDisplaySwitch = new Switch;
    m_pushDisplaySwitch->setObjectName(QStringLiteral("pushDisplaySwitch"));
    connect(m_pushDisplaySwitch, &Switch::toggled, this, &PushOptionsForm::pushDisplayChanged);
    details->setAccessoryView(m_pushDisplaySwitch);
    // A tap on the row toggles the switch, whose toggled signal reaches pushDisplayChanged, so
    // both taps take the same path.
    details->setAction(this, [this] {
        if (m_pushDisplaySwitch)
            m_pushDisplaySwitch->toggle();
    });
    list->addRow(details);

    auto *header = new PlainLabel(Localization::text("setting.notDisturb"));
    header->setFixedHeight(30);
    header->setContentsMargins(15, 0, 0, 0);
    header->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColours::secondaryText().name()));
    list->addWidget(header);
    for (int row = 0; row < 3; ++row) {
        auto *cell = new MenuRow(QString(), Localization::text(kModes[row].key), 50);
        cell->setShowsIndicator(false);
        // Only the first two mode rows get a line, inset 15 px.
        cell->setBottomLine(row < 2, 15);
        auto *check = new QLabel;
        check->setObjectName(QStringLiteral("checkmark"));
        check->setPixmap(ImageLibrary::named(QStringLiteral("xuanzhong"), QSize(20, 20)));
        cell->setAccessoryView(check);
        cell->setAction(this, [this, row] { selectMode(row); });
        list->addRow(cell);
        m_modeRows.append(cell);
    }
    // The status is still -1, so no checkmark shows until refresh or a choice.
    reloadModes();
}

void PushOptionsForm::refresh()
{
    const PushOptions options = MessagingClient::shared()->pushOptions();
    m_pushDisplayStyle = int(options.displayStyle);
    m_noDisturbingStatus = int(options.noDisturbStatus);
    // When the service reports Off, the hours already in the working copy stay as they were.
    if (options.noDisturbStatus != NoDisturbStatus::Off) {
        m_noDisturbingStart = options.noDisturbStartHour;
        m_noDisturbingEnd = options.noDisturbEndHour;
    }
    if (m_pushDisplaySwitch)
        m_pushDisplaySwitch->setChecked(options.displayStyle != PushDisplayStyle::Summary);
    reloadModes();
}

void PushOptionsForm::pushDisplayChanged(bool on)
{
    // 1 for on, 0 for off; save casts this to PushDisplayStyle.
    m_pushDisplayStyle = on ? 1 : 0;
}

int PushOptionsForm::checkedModeRow() const
{
    // Any status outside 0-2 shows no checkmark.
    return m_noDisturbingStatus >= 0 && m_noDisturbingStatus <= 2 ? m_noDisturbingStatus : -1;
}

void PushOptionsForm::reloadModes()
{
    for (int row = 0; row < m_modeRows.size(); ++row) {
        if (!m_modeRows.at(row))
            continue;
        // Found by the object name addRows gave it.
        if (auto *check = m_modeRows.at(row)->findChild<QLabel *>(QStringLiteral("checkmark")))
            check->setVisible(row == checkedModeRow());
    }
}

void PushOptionsForm::setMode(int status, int start, int end)
{
    m_noDisturbingStatus = status;
    m_noDisturbingStart = start;
    m_noDisturbingEnd = end;
    reloadModes();
}

void PushOptionsForm::selectMode(int row)
{
    if (row < 0 || row > 2)
        return;
    const Mode &mode = kModes[row];
    // The night and off modes apply at once, without asking.
    if (row != 0) {
        setMode(mode.status, mode.start, mode.end);
        return;
    }
    // All day silences every push: asked first.
    QPointer<PushOptionsForm> form(this);
    EMAlertView::showAlertWithTitle(
        Localization::text("prompt"), Localization::text("setting.sureNotDisturb"),
        [form](int buttonIndex, EMAlertView *alert) {
            if (form && buttonIndex != alert->cancelButtonIndex())
                form->setMode(kModes[0].status, kModes[0].start, kModes[0].end);
        },
        Localization::text("no"), {Localization::text("yes")});
}

void PushOptionsForm::save()
{
    // Nothing was refreshed or chosen, so there is nothing to write.
    if (m_noDisturbingStatus < 0)
        return;
    MessagingClient *client = MessagingClient::shared();
    PushOptions working;
    working.displayStyle = PushDisplayStyle(m_pushDisplayStyle);
    working.noDisturbStatus = NoDisturbStatus(qBound(0, m_noDisturbingStatus, 2));
    working.noDisturbStartHour = m_noDisturbingStart;
    working.noDisturbEndHour = m_noDisturbingEnd;
    // The update is sent only when PushOptions::edited returns a value for the service's current
    // options and the working copy.
    if (const std::optional<PushOptions> changed = PushOptions::edited(client->pushOptions(), working)) {
        // Not awaited; a failure shows once it comes, over whatever page is then on top.
        client->updatePushOptions(*changed, client, [](const MessagingStatus &error) {
            if (error)
                ProgressHUD::showToast(error->description);
        });
    }
}
