#pragma once

#include "platform/ui/PlainLabel.h"

// A label for a name in a narrow strip: text wider than the label shows on one line as its start
// and its end around a "…" (so that "13800000005" and "13800000006" still differ), instead of
// being cut off at both edges when centred. The label keeps the whole text; text that fits is
// drawn as any label draws it.
class ElidingLabel : public PlainLabel {
public:
    using PlainLabel::PlainLabel;

    // Where the "…" stands: in the middle by default (names), at the end for running text.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }

    // The text as drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
};
