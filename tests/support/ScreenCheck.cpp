#include "tests/support/ScreenCheck.h"

#include "platform/ui/ControlButton.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/TextLayout.h"
#include "tests/support/UiProbe.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QTranslator>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
constexpr double kLeastContrast = 3.0;

// A text as a member sees it: where, and in which colours its characters are drawn.
struct ShownText {
    const QWidget *widget;
    QString text;
    QList<QColor> colours;
    QRect rect; // in the root's coordinates, inside every parent
    // The colour came from the palette, which a style sheet's rules for a state (":checked",
    // ":hover") do not change: the picture tells what was drawn.
    bool fromPalette;
};

QPalette::ColorGroup colourGroup(const QWidget *widget)
{
    if (!widget->isEnabled())
        return QPalette::Disabled;
    return widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

QColor paletteColour(const QWidget *widget, QPalette::ColorRole role)
{
    return widget->palette().color(colourGroup(widget), role);
}

// The part of `rect` (in `widget`'s coordinates) that every parent up to `root` leaves shown.
QRect shownPart(const QWidget *root, const QWidget *widget, const QRect &rect)
{
    QRect shown(widget->mapTo(root, rect.topLeft()), rect.size());
    for (const QWidget *parent = widget; parent; parent = parent->parentWidget()) {
        shown &= QRect(parent->mapTo(root, QPoint()), parent->size());
        if (parent == root)
            break;
    }
    return shown;
}

// The widget drawn last at `point` (the root's coordinates): the deepest shown child there,
// later siblings above earlier ones.
const QWidget *drawnAt(const QWidget *root, const QPoint &point)
{
    const QWidget *at = root;
    for (;;) {
        const QWidget *above = nullptr;
        const QObjectList &children = at->children();
        for (auto child = children.crbegin(); child != children.crend() && !above; ++child) {
            const auto *widget = qobject_cast<const QWidget *>(*child);
            if (widget && !widget->isWindow() && widget->isVisible() && widget->rect().contains(widget->mapFrom(root, point)))
                above = widget;
        }
        if (!above)
            return at;
        at = above;
    }
}

// Whether something else is drawn over the middle of `rect` (the root's coordinates).
bool coveredByOthers(const QWidget *root, const QWidget *widget, const QRect &rect)
{
    const QWidget *top = drawnAt(root, rect.center());
    return top != widget && !widget->isAncestorOf(top);
}

// Label texts may be rich: the plain text read, and each run's colour (the palette's where
// the run sets none).
void readLabel(const QLabel *label, QString *text, QList<QColor> *colours)
{
    const QColor plain = paletteColour(label, label->foregroundRole());
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) {
        *text = label->text();
        colours->append(plain);
        return;
    }
    QTextDocument document;
    document.setHtml(label->text());
    *text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            if (run.fragment().text().trimmed().isEmpty())
                continue;
            const QTextCharFormat format = run.fragment().charFormat();
            const QColor colour = format.foreground().style() == Qt::NoBrush ? plain : format.foreground().color();
            if (!colours->contains(colour))
                colours->append(colour);
        }
    }
}

void addText(QList<ShownText> &texts, const QWidget *root, const QWidget *widget, const QString &text,
             const QList<QColor> &colours, const QRect &rect, bool fromPalette = true)
{
    if (text.trimmed().isEmpty())
        return;
    const QRect shown = shownPart(root, widget, rect);
    // A text under something drawn over it is not what the member reads.
    if (!shown.isEmpty() && !coveredByOthers(root, widget, shown))
        texts.append({widget, text, colours, shown, fromPalette});
}

void addItemTexts(QList<ShownText> &texts, const QWidget *root, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QWidget *viewport = view->viewport();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect cell = view->visualRect(index) & viewport->rect();
            if (cell.isEmpty() || view->indexWidget(index))
                continue;
            const QVariant foreground = index.data(Qt::ForegroundRole);
            const bool own = foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush;
            const QColor colour = own ? foreground.value<QBrush>().color() : paletteColour(view, QPalette::Text);
            addText(texts, root, viewport, index.data(Qt::DisplayRole).toString(), {colour}, cell, !own);
        }
    }
}

// What `widget` itself writes on the screen.
void addTexts(QList<ShownText> &texts, const QWidget *root, const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        QString text;
        QList<QColor> colours;
        readLabel(label, &text, &colours);
        addText(texts, root, label, text, colours, label->contentsRect(), colours.size() == 1);
    } else if (const auto *control = qobject_cast<const ControlButton *>(widget)) {
        addText(texts, root, control, control->currentTitle(), {control->currentTitleColor()}, control->rect(), false);
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        const auto *tool = qobject_cast<const QToolButton *>(button);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        addText(texts, root, button, text, {paletteColour(button, button->foregroundRole())}, button->rect());
    } else if (const auto *field = qobject_cast<const QLineEdit *>(widget)) {
        if (!field->text().isEmpty() && field->echoMode() == QLineEdit::Normal)
            addText(texts, root, field, field->text(), {paletteColour(field, QPalette::Text)}, field->rect());
        else if (field->text().isEmpty())
            addText(texts, root, field, field->placeholderText(), {paletteColour(field, QPalette::PlaceholderText)}, field->rect());
    } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        const bool empty = plain->document()->isEmpty();
        addText(texts, root, plain->viewport(), empty ? plain->placeholderText() : plain->toPlainText(),
                {paletteColour(plain, empty ? QPalette::PlaceholderText : QPalette::Text)}, plain->viewport()->rect());
    } else if (const auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        const bool empty = edit->document()->isEmpty();
        addText(texts, root, edit->viewport(), empty ? edit->placeholderText() : edit->toPlainText(),
                {paletteColour(edit, empty ? QPalette::PlaceholderText : QPalette::Text)}, edit->viewport()->rect());
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        addItemTexts(texts, root, view);
    }
}

QList<ShownText> shownTexts(const QWidget *root)
{
    QList<ShownText> texts;
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<const QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : widgets) {
        if (!widget->isVisible() || (widget != root && widget->window() != root->window()))
            continue;
        const_cast<QWidget *>(widget)->ensurePolished();
        addTexts(texts, root, widget);
    }
    return texts;
}

// The colour most of `rect`'s pixels have.
QColor commonestColour(const QImage &picture, const QRect &rect)
{
    if (rect.isEmpty())
        return {};
    QHash<QRgb, int> counts;
    QRgb commonest = 0;
    int most = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int count = ++counts[line[x]];
            if (count > most) {
                most = count;
                commonest = line[x];
            }
        }
    }
    return QColor::fromRgb(commonest);
}

// What a text stands on: the colour most pixels have along a ring a few pixels inside its box,
// past a frame's border. Colours first count in coarse steps, so a picture seen through a
// translucent box still outnumbers the text's one colour; the answer is the exact colour met
// most often within the winning step.
QColor groundColour(const QImage &picture, const QRect &box)
{
    constexpr int kInset = 3;
    constexpr QRgb kStep = 0xf0f0f0;
    if (box.width() < 4 * kInset || box.height() < 4 * kInset)
        return commonestColour(picture, box);
    const QRect ring = box.adjusted(kInset, kInset, -kInset, -kInset);
    QList<QRgb> pixels;
    const auto add = [&](int x, int y) { pixels.append(reinterpret_cast<const QRgb *>(picture.constScanLine(y))[x] & 0xffffff); };
    for (int x = ring.left(); x <= ring.right(); ++x) {
        add(x, ring.top());
        add(x, ring.bottom());
    }
    for (int y = ring.top() + 1; y < ring.bottom(); ++y) {
        add(ring.left(), y);
        add(ring.right(), y);
    }
    const auto mostOften = [](const QHash<QRgb, int> &counts) {
        QRgb found = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most || (it.value() == most && it.key() < found)) { // ties: one answer every run
                most = it.value();
                found = it.key();
            }
        }
        return found;
    };
    QHash<QRgb, int> steps;
    for (const QRgb pixel : std::as_const(pixels))
        ++steps[pixel & kStep];
    const QRgb step = mostOften(steps);
    QHash<QRgb, int> exact;
    for (const QRgb pixel : std::as_const(pixels)) {
        if ((pixel & kStep) == step)
            ++exact[pixel];
    }
    return QColor::fromRgb(mostOften(exact));
}

QColor over(const QColor &top, const QColor &below)
{
    const double alpha = top.alphaF();
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

double luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

bool near(const QColor &a, const QColor &b)
{
    constexpr int kTolerance = 24;
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance
           && std::abs(a.blue() - b.blue()) <= kTolerance;
}

// The colour `shown`'s text was drawn in, when the picture holds clearly drawn strokes in a
// colour other than `declared` (over `ground`): the commonest colour inside the box that
// stands out from the ground. Invalid when the picture agrees with `declared` or shows nothing.
QColor drawnOtherwise(const QImage &picture, const QRect &box, const QColor &ground, const QColor &declared)
{
    constexpr int kInset = 2;
    constexpr int kLeastPixels = 3;
    const QRect inside = box.width() > 4 * kInset && box.height() > 4 * kInset
                             ? box.adjusted(kInset, kInset, -kInset, -kInset)
                             : box;
    QHash<QRgb, int> counts;
    QRgb commonest = 0;
    int most = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (ScreenCheck::contrast(QColor::fromRgb(line[x]), ground) < 1.5)
                continue;
            const int count = ++counts[line[x]];
            if (count > most) {
                most = count;
                commonest = line[x];
            }
        }
    }
    const QColor drawn = QColor::fromRgb(commonest);
    if (most < kLeastPixels || near(drawn, over(declared, ground)))
        return {};
    return drawn;
}

// Whether `text` is made of emoji alone (with their joiners and form selector).
bool onlyEmoji(const QString &text)
{
    bool any = false;
    for (const char32_t c : text.toUcs4()) {
        if (c == 0x200d || c == 0xfe0f || QChar::isSpace(c))
            continue;
        if (c < 0x1f000 || c > 0x1faff)
            return false;
        any = true;
    }
    return any;
}

// Whether the box holds pixels that no blend of `declared` over `ground` makes: an emoji taken
// from the colour emoji font is drawn in the glyph's own colours, whatever the text colour.
bool drawnInOwnColours(const QImage &picture, const QRect &box, const QColor &ground, const QColor &declared)
{
    constexpr double kFarFromBlend = 40;
    constexpr int kLeastPixels = 8;
    const double gr = ground.red(), gg = ground.green(), gb = ground.blue();
    const double dr = declared.red() - gr, dg = declared.green() - gg, db = declared.blue() - gb;
    const double length = dr * dr + dg * dg + db * db;
    int far = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const double pr = qRed(line[x]) - gr, pg = qGreen(line[x]) - gg, pb = qBlue(line[x]) - gb;
            const double t = length > 0 ? std::clamp((pr * dr + pg * dg + pb * db) / length, 0.0, 1.0) : 0.0;
            const double er = pr - t * dr, eg = pg - t * dg, eb = pb - t * db;
            if (std::sqrt(er * er + eg * eg + eb * eb) > kFarFromBlend && ++far >= kLeastPixels)
                return true;
        }
    }
    return false;
}

// The app's own table: a text it translates is a key shown untranslated.
bool isTranslationKey(const QString &text)
{
    static QTranslator table;
    static const bool loaded = table.load(QStringLiteral(":/i18n/velmora_zh_CN.qm"));
    if (!loaded)
        return false;
    const QString key = text.trimmed();
    const QString translation = table.translate(nullptr, key.toUtf8().constData());
    return !translation.isEmpty() && translation != key;
}

// --- reach: what a member can tap, and whether texts fit

// The viewport of the scroll area `widget` scrolls in, if any, below `root`.
const QWidget *scrollViewport(const QWidget *root, const QWidget *widget)
{
    for (const QWidget *part = widget; part && part != root; part = part->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(part->parentWidget());
        if (area && area->viewport() == part)
            return part;
    }
    return nullptr;
}

// Whether a member can scroll `area` along `orientation`: there is more to see that way, and a
// scroll bar or a finger's drag takes it there.
bool scrolls(const QAbstractScrollArea *area, Qt::Orientation orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const QScrollBar *bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    const Qt::ScrollBarPolicy policy = horizontal ? area->horizontalScrollBarPolicy() : area->verticalScrollBarPolicy();
    return bar->maximum() > bar->minimum() && (policy != Qt::ScrollBarAlwaysOff || QScroller::hasScroller(area->viewport()));
}

// `rect` (in `widget`'s coordinates, mapped to the root's) cut to every parent up to `root`
// except the scroll areas' viewports along a direction they scroll: a part scrolled away is
// reached by scrolling.
QRect unscrolledPart(const QWidget *root, const QWidget *widget, const QRect &rect)
{
    QRect shown(widget->mapTo(root, rect.topLeft()), rect.size());
    for (const QWidget *parent = widget; parent; parent = parent->parentWidget()) {
        const QRect area(parent->mapTo(root, QPoint()), parent->size());
        // What the viewport's edge cuts is scrolled away, and the area's own parents cut it at the
        // same edge: a row at the bottom of a scrolled form is not cut. Along a direction the
        // area does not scroll (a form fixed wider than the phone), the edge cuts for good.
        const auto *scroll = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (scroll && scroll->viewport() == parent && scroll != root) {
            if (!scrolls(scroll, Qt::Horizontal)) {
                shown.setLeft(std::max(shown.left(), area.left()));
                shown.setRight(std::min(shown.right(), area.right()));
            }
            if (!scrolls(scroll, Qt::Vertical)) {
                shown.setTop(std::max(shown.top(), area.top()));
                shown.setBottom(std::min(shown.bottom(), area.bottom()));
            }
            break;
        }
        shown &= area;
        if (parent == root)
            break;
    }
    return shown;
}

bool isControl(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget) || widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSlider *>(widget))
        return true;
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return !field->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    // Rows of the app's menus say whether a tap does something.
    return widget->property("tappable").toBool();
}

// Whether `hit` belongs to a layer drawn over what holds it and `control`: over the whole of it
// (an alert's dimming, a waiting indicator, a presented screen) or over all of it below a bar
// at its top (a search's results under the search bar): covered on purpose.
bool underLayer(const QWidget *control, const QWidget *hit)
{
    // Taken by what holds it: the control is cut away there, not covered.
    if (hit->isAncestorOf(control))
        return false;
    const QWidget *layer = hit;
    while (layer->parentWidget() && !layer->parentWidget()->isAncestorOf(control) && layer->parentWidget() != control)
        layer = layer->parentWidget();
    const QWidget *holder = layer->parentWidget();
    if (!holder)
        return false;
    const QRect area = layer->geometry();
    const QRect all = holder->rect();
    return area.contains(all)
           || (area.left() <= 0 && area.right() >= all.right() && area.bottom() >= all.bottom() && area.top() < all.height() / 2);
}

// Why a member could not tap `control`: its middle lies outside the screen, or another widget
// takes the tap there. Empty when it answers, or when scrolling would bring it.
QString reachFault(const QWidget *root, const QWidget *control)
{
    QWidget *window = root->window();
    const QRect full(control->mapTo(window, QPoint()), control->size());
    if (full.isEmpty())
        return QStringLiteral("%1 has no size").arg(UiProbe::describe(control));
    const QPoint centre = full.center();
    if (const QWidget *viewport = scrollViewport(root, control)) {
        if (!QRect(viewport->mapTo(window, QPoint()), viewport->size()).contains(centre))
            return {};
    }
    if (!QRect(root->mapTo(window, QPoint()), root->size()).contains(centre))
        return QStringLiteral("the middle of %1 lies at (%2, %3), outside the screen")
            .arg(UiProbe::describe(control))
            .arg(centre.x())
            .arg(centre.y());
    const QWidget *hit = UiProbe::hitAt(window, centre);
    if (UiProbe::reaches(control, hit) || underLayer(control, hit))
        return {};
    return QStringLiteral("a tap on %1 lands on %2, at (%3, %4)")
        .arg(UiProbe::describe(control), UiProbe::describeHit(hit))
        .arg(centre.x())
        .arg(centre.y());
}

// The first row of `view` on screen that a tap does not reach.
QString rowFault(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    QWidget *viewport = view->viewport();
    QWidget *window = view->window();
    for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
        const QRect cell = view->visualRect(model->index(row, 0, view->rootIndex()));
        if (!viewport->rect().contains(cell.center()))
            continue;
        const QWidget *hit = UiProbe::hitAt(window, viewport->mapTo(window, cell.center()));
        if (!UiProbe::reaches(viewport, hit) && !underLayer(viewport, hit))
            return QStringLiteral("a tap on row %1 of %2 lands on %3").arg(row).arg(UiProbe::describe(view), UiProbe::describeHit(hit));
    }
    return {};
}

// Where a label draws its text, in its own coordinates, and the room it has; nothing for a
// picture. An eliding label is measured as drawn.
std::pair<QRect, QRect> labelText(const QLabel *label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return {};
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(label->font());
        document.setHtml(label->text());
        if (label->wordWrap())
            document.setTextWidth(room.width());
        const QSize size(qCeil(label->wordWrap() ? document.size().width() : document.idealWidth()), qCeil(document.size().height()));
        return {QStyle::alignedRect(Qt::LeftToRight, align, size, room), room};
    }
    const QFontMetrics metrics = label->fontMetrics();
    if (label->inherits("WrapAnywhereLabel")) {
        const QSize size = TextLayout::wrappedSize(label->text(), label->font(), room.width());
        return {QStyle::alignedRect(Qt::LeftToRight, align, size, room), room};
    }
    const auto *eliding = dynamic_cast<const ElidingLabel *>(label);
    QString text = eliding ? eliding->shownText() : label->text();
    // A label with a buddy draws its mnemonic's "&" as an underline ("&&" as one "&").
    if (label->buddy())
        text = text.replace(QStringLiteral("&&"), QStringLiteral("\u0001")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
    const int flags = int(align) | Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
    QRect box = metrics.boundingRect(room, flags, text);
    // One line is measured by its glyphs' own height: a tall font's line box may overhang a label
    // its glyphs fit in; half a line cut off is cut all the same.
    if (!label->wordWrap() && !text.contains(QLatin1Char('\n'))) {
        const QRect ink = metrics.tightBoundingRect(text);
        // The line's own ascent: a fallback font (Chinese in a Latin font) may stand taller.
        QTextLayout line(text, label->font());
        line.beginLayout();
        const QTextLine first = line.createLine();
        line.endLayout();
        const int baseline = box.top() + qRound(first.isValid() ? first.ascent() : metrics.ascent());
        box.setTop(baseline + ink.top());
        box.setBottom(baseline + ink.bottom());
    }
    return {box, room};
}

// Where a button draws its title, in its own coordinates, and the room it has.
std::pair<QRect, QRect> buttonText(const QAbstractButton *button)
{
    const QFontMetrics metrics = button->fontMetrics();
    if (const auto *control = qobject_cast<const ControlButton *>(button)) {
        const QString title = control->currentTitle();
        if (title.isEmpty() || onlyEmoji(title))
            return {};
        return {metrics.boundingRect(control->rect(), Qt::AlignCenter, title), control->rect()};
    }
    const QString text = QString(button->text()).remove(QLatin1Char('&'));
    if (text.isEmpty())
        return {};
    int width = metrics.horizontalAdvance(text);
    const auto *tool = qobject_cast<const QToolButton *>(button);
    const Qt::ToolButtonStyle style = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextBesideIcon;
    if (style == Qt::ToolButtonIconOnly && !button->icon().isNull())
        return {};
    if (style == Qt::ToolButtonTextBesideIcon && !button->icon().isNull())
        width += button->iconSize().width() + 4;
    QRect room = button->contentsRect();
    // A push button draws its title inside its style's padding (a style sheet's "padding").
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        room &= push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    }
    return {QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(width, metrics.height()), room), room};
}

// Whether `widget` writes a text that does not fit the room it has, or that a parent cuts.
QString cutFault(const QWidget *root, const QWidget *widget)
{
    std::pair<QRect, QRect> text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = labelText(label);
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = buttonText(button);
    const auto [box, room] = text;
    if (box.isEmpty())
        return {};
    const QRect shown = shownPart(root, widget, widget->rect());
    if (shown.isEmpty() || coveredByOthers(root, widget, shown))
        return {};
    // A pixel or two of a line's leading may go.
    constexpr int kSlack = 2;
    const QRect unscrolled = unscrolledPart(root, widget, widget->rect());
    const QRect placed(widget->mapTo(root, box.topLeft()), box.size());
    if (room.adjusted(-1, -kSlack, 1, kSlack).contains(box) && unscrolled.adjusted(-1, -kSlack, 1, kSlack).contains(placed))
        return {};
    const QRect has = room & QRect(widget->mapFrom(root, unscrolled.topLeft()), unscrolled.size());
    return QStringLiteral("%1 is cut: its text takes %2 x %3, it has %4 x %5")
        .arg(UiProbe::describe(widget))
        .arg(box.width())
        .arg(box.height())
        .arg(has.width())
        .arg(has.height());
}

// Controls a member could not tap and texts cut short, on the screen `root` shows.
QStringList reachFaults(QWidget *root)
{
    QStringList found;
    QList<QWidget *> widgets{root};
    widgets.append(root->findChildren<QWidget *>());
    for (const QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible() || widget->window() != root->window())
            continue;
        QString fault;
        // A phone's lists and text boxes scroll by drag: a desktop bar with arrows takes the
        // taps over their edge.
        if (qobject_cast<const QScrollBar *>(widget)) {
            const QWidget *area = widget;
            while (area && !qobject_cast<const QAbstractScrollArea *>(area))
                area = area->parentWidget();
            fault = QStringLiteral("%1 shows a desktop scroll bar").arg(UiProbe::describe(area ? area : widget));
        } else if (widget->isEnabled() && isControl(widget))
            fault = reachFault(root, widget);
        else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget); view && view->isEnabled())
            fault = rowFault(view);
        // A control out of reach is one fault, whatever it shows.
        if (fault.isEmpty())
            fault = cutFault(root, widget);
        if (!fault.isEmpty())
            found.append(fault);
    }
    return found;
}

QString describe(const ShownText &shown)
{
    const QString name = shown.widget->objectName();
    return QStringLiteral("%1%2 \"%3\"")
        .arg(QString::fromLatin1(shown.widget->metaObject()->className()),
             name.isEmpty() ? QString() : QStringLiteral(" ") + name, shown.text.left(40));
}
} // namespace

double ScreenCheck::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList ScreenCheck::faults(QWidget *root, const QImage &grabbed)
{
    if (grabbed.isNull())
        return {QStringLiteral("no picture")};
    const QImage picture = grabbed.convertToFormat(QImage::Format_RGB32);
    QStringList found;
    const QColor ground = commonestColour(picture, picture.rect());
    bool flat = true;
    for (int y = 0; y < picture.height() && flat; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width() && flat; ++x)
            flat = line[x] == ground.rgb();
    }
    if (flat)
        found.append(QStringLiteral("the screen is one flat colour %1").arg(ground.name()));

    const double scale = picture.devicePixelRatio();
    for (const ShownText &shown : shownTexts(root)) {
        if (isTranslationKey(shown.text))
            found.append(QStringLiteral("%1 is a translation key").arg(describe(shown)));
        const QRect pixels = QRect(QPoint(int(shown.rect.left() * scale), int(shown.rect.top() * scale)),
                                   QSize(int(shown.rect.width() * scale), int(shown.rect.height() * scale)))
                             & picture.rect();
        if (pixels.isEmpty())
            continue;
        const QColor behind = groundColour(picture, pixels);
        for (QColor colour : shown.colours) {
            if (onlyEmoji(shown.text) && drawnInOwnColours(picture, pixels, behind, over(colour, behind)))
                continue;
            double ratio = contrast(over(colour, behind), behind);
            if (ratio < kLeastContrast && shown.fromPalette) {
                if (const QColor drawn = drawnOtherwise(picture, pixels, behind, colour); drawn.isValid()) {
                    colour = drawn;
                    ratio = contrast(drawn, behind);
                }
            }
            if (ratio < kLeastContrast)
                found.append(QStringLiteral("%1 is %2 on %3, contrast %4 : 1")
                                 .arg(describe(shown), colour.name(QColor::HexArgb), behind.name(), QString::number(ratio, 'f', 2)));
        }
    }
    found.append(reachFaults(root));
    return found;
}

QStringList ScreenCheck::screenshot(QWidget *root, const QString &name)
{
    // Laid out as the event loop would before the next frame (a title just set, a panel just shown).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage picture = root->grab().toImage();
    picture.save(UiProbe::outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return faults(root, picture);
}
