/*
 * Turns typing into delayed searches and a press on Clear into an immediate reset. Each text
 * change goes through onTextChanged(), which replaces the timer held in m_pending; when it fires,
 * the handle is dropped and onSearch runs. clear() empties the field, drops the timer that this
 * started and calls onClear. The caller's later updates come in through setSearchText() and
 * setShowClear(), which compare with the values last passed, kept in m_options.
 */
#include "gui/widgets/SearchFooter.h"

#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/QtOneShotTimers.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TextFields.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

std::shared_ptr<DebounceTimers> DebounceTimers::makeDefault() { return std::make_shared<QtOneShotTimers<DebounceTimers>>(); }

SearchFooter::SearchFooter(SearchFooterOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    if (!m_options.timers) m_options.timers = DebounceTimers::makeDefault();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kLeftMargin, kTopMargin, kEdgeMargin, kEdgeMargin);
    row->setSpacing(0);

    TextFieldOptions fieldOptions;
    fieldOptions.text = m_options.searchText;
    fieldOptions.decoration.hint = m_options.hint.isEmpty() ? tr("Search a credential") : m_options.hint;
    fieldOptions.decoration.prefixIcon = Icons::icon(u"search", TessarynColors::icon);
    fieldOptions.keyboardType = KeyboardType::emailAddress;
    auto* input = new FreezeSafeTextField(std::move(fieldOptions));
    m_field = input->lineEdit();
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFixedHeight(48);
    m_field->setFont(OstrelFont::bodyNormal().font);
    // The wide right padding leaves room for Clear, which is a child lying inside the field.
    m_field->setStyleSheet(QStringLiteral(
        "#searchField { background: white; border: 1px solid rgba(46, 56, 98, 26); border-radius: 8px;"
        " padding: 0px 96px 0px 8px; }"
        " #searchField:focus { border: 1px solid #4D54D1; }"));
    connect(m_field, &QLineEdit::textChanged, this, &SearchFooter::onTextChanged);
    row->addWidget(input, 1, Qt::AlignVCenter);

    m_clear = new QPushButton(tr("Clear"), m_field);
    m_clear->setProperty("buttonStyle", QStringLiteral("text"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setAutoDefault(false);
    m_clearOpacity = new QGraphicsOpacityEffect(m_clear);
    m_clear->setGraphicsEffect(m_clearOpacity);
    m_clearFade = new QPropertyAnimation(m_clearOpacity, "opacity", this);
    m_clearFade->setDuration(kClearFadeMs);
    connect(m_clear, &QPushButton::clicked, this, &SearchFooter::clear);
    // setShowClear() returns early on an unchanged value, so the stored flag is inverted first to
    // make this call set the mouse, focus and opacity state.
    const bool show = m_options.showClear;
    m_options.showClear = !show;
    setShowClear(show);
    m_clearFade->setCurrentTime(kClearFadeMs);  // the first look is not animated

    for (QWidget* element : m_options.trailing) {
        row->addSpacing(4);
        row->addWidget(element, 0, Qt::AlignVCenter);
    }
    if (!m_options.trailing.empty()) row->addSpacing(4);
    if (m_options.addMenuOpen) {
        if (m_options.trailing.empty()) row->addSpacing(8);
        // The entries are moved out here, so m_options.addMenuEntries must not be read afterwards.
        m_addMenu = new SpeedDial(std::move(m_options.addMenuEntries), *m_options.addMenuOpen);
        row->addWidget(m_addMenu, 0, Qt::AlignVCenter);
    }
}

SearchFooter::~SearchFooter() {
    *m_alive = false;
    // The timer source is shared and may outlive the bar. A callback that still fires finds its
    // copy of the alive flag false and returns before touching the bar.
    if (m_pending) m_options.timers->cancel(*m_pending);
}

void SearchFooter::setSearchText(const QString& searchText) {
    // Compared with the last text passed, not with what the field holds, so passing the same text
    // on a rebuild does not pull the focus back.
    if (searchText == m_options.searchText) return;
    m_options.searchText = searchText;
    requestFocus();
}

void SearchFooter::setShowClear(bool showClear) {
    if (showClear == m_options.showClear) return;
    m_options.showClear = showClear;
    // The button is faded, not hidden, so while transparent it would still take clicks, Tab focus
    // and a screen reader's name unless these are switched off.
    m_clear->setAttribute(Qt::WA_TransparentForMouseEvents, !showClear);
    m_clear->setFocusPolicy(showClear ? Qt::StrongFocus : Qt::NoFocus);
    m_clear->setAccessibleName(showClear ? tr("Clear") : QString());
    m_clearFade->stop();
    // Starting from the present opacity avoids a jump when the direction changes midway: a fade-in
    // stopped at 0.4 goes down from 0.4.
    m_clearFade->setStartValue(m_clearOpacity->opacity());
    m_clearFade->setEndValue(showClear ? 1.0 : 0.0);
    m_clearFade->start();
}

void SearchFooter::onTextChanged(const QString& text) {
    // Typing "a" at 0 ms and "ab" at 150 ms gives one search, for "ab", at about 350 ms.
    if (m_pending) m_options.timers->cancel(*m_pending);
    m_pending = m_options.timers->start(kDebounce, [this, alive = m_alive, text] {
        if (!*alive) return;
        // Reset before onSearch, so that if the callback changes the text, the handle of the new
        // timer is not wiped.
        m_pending.reset();
        if (m_options.onSearch) m_options.onSearch(text);
    });
}

void SearchFooter::clear() {
    // A button that is fading out can still be triggered from code; this ignores it.
    if (!m_options.showClear) return;
    // Must come before the cancel: it emits textChanged at once, and onTextChanged() then starts a
    // timer for the empty text.
    m_field->clear();
    // The emptied field searches nothing later: the clear callback resets the search now.
    if (m_pending) m_options.timers->cancel(*m_pending);
    m_pending.reset();
    if (m_options.onClear) m_options.onClear();
}

void SearchFooter::placeClear() {
    const QSize size = m_clear->sizeHint();
    // In the field's coordinates, 8 px from its right end: a 60-px button in a 400-px field starts
    // at 332.
    m_clear->setGeometry(m_field->width() - size.width() - 8, (m_field->height() - size.height()) / 2, size.width(),
                         size.height());
}

void SearchFooter::requestFocus() {
    m_field->setFocus(Qt::OtherFocusReason);
}

void SearchFooter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeClear();
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Deferred to the event loop, after this show event has been handled. With this as
        // context, the call is dropped if the bar is destroyed first.
        QTimer::singleShot(0, this, [this] { requestFocus(); });
    }
}

void SearchFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeClear();
}
