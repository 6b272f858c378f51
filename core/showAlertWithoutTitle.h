#pragma once

#include <QString>

// A plain alert over the key window: `message` and a single "OK" button that closes it.
void showAlertWithoutTitle(const QString &message);
