#pragma once

#include <QString>

// How the member's lists name a messaging account and file it under the letter index: a robot
// by its nickname, anyone else by the profile cache's nickname (the account's name without one).
// Safe to call from any thread.
class ContactName {
public:
    ContactName() = delete;

    static QString of(const QString &username);
    // The text a people list files the account by: its name's pinyin, whose first letter is
    // the account's letter (Pinyin::sectionIndex).
    static QString letterKey(const QString &username);
};
