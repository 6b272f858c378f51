/*
 * A row of checkable buttons that act as one exclusive choice. The button group numbers each
 * button by its index and reports taps to chosen(), which emits valueChanged only when the index
 * differs from the stored one. setSelectedSegmentIndex changes the choice without emitting, since
 * setting a button checked is no click. restyle rebuilds every button's style sheet from the
 * stored background, tint and font size, and runs again whenever setColours changes them.
 */
#include "platform/ui/SegmentedControl.h"

#include <QButtonGroup>
#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedControl::SegmentedControl(const QStringList &items, QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("segmentedControlView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto *button = new QPushButton(items.at(i), this);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The index serves as the group id, so the id idClicked passes to chosen is also the
        // button's position in m_segments.
        m_group->addButton(button, int(i));
        m_segments.append(button);
        row->addWidget(button);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
    restyle();
}

int SegmentedControl::numberOfSegments() const
{
    return int(m_segments.size());
}

QString SegmentedControl::titleForSegmentAtIndex(int index) const
{
    QPushButton *button = segment(index);
    return button ? button->text() : QString();
}

QPushButton *SegmentedControl::segment(int index) const
{
    // An index out of range gives nullptr, which callers take as no segment.
    return index >= 0 && index < m_segments.size() ? m_segments.at(index).data() : nullptr;
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    QPushButton *button = segment(index);
    // An index out of range, such as -1, clears the choice and stores -1.
    m_selected = button ? index : -1;
    if (button) {
        button->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the uncheck and then restored.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void SegmentedControl::setColours(const QColor &background, const QColor &tint, int fontPixels)
{
    // name() keeps the colour as #rrggbb, so any alpha is dropped from the style.
    m_background = background.name();
    m_tint = tint.name();
    m_fontPixels = fontPixels;
    restyle();
}

void SegmentedControl::chosen(int index)
{
    // The group keeps the tapped button checked; a tap on the chosen one changes nothing.
    if (index == m_selected)
        return;
    // With segment 1 chosen, a tap on segment 2 stores and emits 2; a second tap on 2 returns
    // early.
    m_selected = index;
    Q_EMIT valueChanged(index);
}

void SegmentedControl::restyle()
{
    // The tint draws the border and fills the chosen segment, whose title takes the background;
    // the outer corners are rounded.
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == m_segments.size() - 1;
        // Only the first segment draws a left border, so each inner line is one pixel wide: with
        // three segments the left widths are 1, 0, 0, the left radii 4, 0, 0 and the right radii
        // 0, 0, 4. A single segment is both first and last and has all four corners rounded.
        m_segments.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2; border-left-width: %3px;"
                           " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px;"
                           " font-size: %6px; padding: 0; }"
                           "QPushButton:checked { background: %2; color: %1; }")
                .arg(m_background, m_tint)
                .arg(first ? 1 : 0)
                .arg(first ? 4 : 0)
                .arg(last ? 4 : 0)
                .arg(m_fontPixels));
    }
}
