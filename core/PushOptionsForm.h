#pragma once

#include "platform/ui/Switch.h"

#include <QList>
#include <QObject>
#include <QPointer>

class MenuList;
class MenuRow;

// The push section of the settings pages: whether pushes show the message's details and the
// do-not-disturb mode (all day, asked first; at night; off), edited in a working copy and
// written to the messaging service only by save().
class PushOptionsForm : public QObject {
    Q_OBJECT
public:
    explicit PushOptionsForm(QObject *parent = nullptr);

    // The details row (its switch, toggled by a tap anywhere on the row), the
    // "setting.notDisturb" header and the three mode rows.
    void addRows(MenuList *list);
    // Reads the service's options into the working copy.
    void refresh();
    void pushDisplayChanged(bool on);
    // Mode row 0-2; all day asks first.
    void selectMode(int row);
    // Writes the style and the period that differ from the service's, not awaited.
    void save();

    int pushDisplayStyle() const { return m_pushDisplayStyle; }
    int noDisturbingStatus() const { return m_noDisturbingStatus; }
    int noDisturbingStart() const { return m_noDisturbingStart; }
    int noDisturbingEnd() const { return m_noDisturbingEnd; }
    Switch *pushDisplaySwitch() const { return m_pushDisplaySwitch; }
    // The mode row showing the checkmark; -1 when none.
    int checkedModeRow() const;

private:
    void setMode(int status, int start, int end);
    void reloadModes();

    int m_pushDisplayStyle = 0;
    int m_noDisturbingStatus = -1;
    int m_noDisturbingStart = -1;
    int m_noDisturbingEnd = -1;
    QPointer<Switch> m_pushDisplaySwitch;
    QList<QPointer<MenuRow>> m_modeRows;
};
