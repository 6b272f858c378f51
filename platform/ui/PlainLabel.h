#pragma once

#include <QLabel>

// The app's label: its text always shows as the characters it holds, never as markup. Names,
// messages, subjects and server answers come from other people, and a "<b>" or an
// "<img src=...>" among them must not be drawn (or fetched). Every label of the app is one.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
};
