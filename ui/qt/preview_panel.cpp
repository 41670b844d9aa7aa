/*
 * Shows a palette preview beside a file dialog: a square grid of colour cells with a caption below
 * and a warning row above when the content carries one. A PreviewWorker builds each
 * PreviewContent; its callback queues a call onto the panel's thread, which takes the result and
 * hands it to showContent to fill the swatches, caption and warning. A panel made with a source
 * type asks for its preview once, at construction, and ignores selections. Otherwise each
 * selectionChanged asks for a new one.
 */
#include "ui/qt/preview_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tintmill::ui {

namespace {

constexpr int gridSide = 16; // cells along each side for 256 colours

} // namespace

SwatchView::SwatchView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SwatchView::setColours(std::vector<PaletteEntry> colours) {
    m_colours = std::move(colours);
    update();
}

QSize SwatchView::sizeHint() const {
    // About a character per cell: 256 colours at a glance beside the file list.
    const int cell = std::max(8, fontMetrics().height() * 3 / 4);
    // The extra pixel closes the last cells' edge: cells start one pixel in and are one pixel
    // short, so a 16 px font gives 12 px cells and a 193 px square.
    return {gridSide * cell + 1, gridSide * cell + 1};
}

QSize SwatchView::minimumSizeHint() const {
    // The floor is 4 px cells, whatever the font.
    return {gridSide * 4 + 1, gridSide * 4 + 1};
}

QRect SwatchView::cellRect(std::size_t index) const {
    const SwatchGrid grid = swatchGrid(m_colours.size());
    // Out-of-range indices give an empty rect, which paints nothing.
    if (index >= m_colours.size())
        return {};
    // Square cells in a square area; fewer colours get bigger cells.
    const int side = std::min(width(), height()) - 1;
    // The larger grid dimension sets the cell, so the whole grid fits the square: a 192 px side on
    // a 16-by-16 grid gives 12 px cells.
    const int cell = side / std::max(grid.columns, grid.rows);
    const int column = static_cast<int>(index) % grid.columns;
    const int row = static_cast<int>(index) / grid.columns;
    // With 16 columns, index 17 is column 1, row 1, so its rect is (13, 13, 11, 11); the one-pixel
    // inset leaves a gap between cells.
    return {column * cell + 1, row * cell + 1, cell - 1, cell - 1};
}

void SwatchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
        const PaletteEntry& e = m_colours[i];
        painter.fillRect(cellRect(i), QColor(e.red, e.green, e.blue));
    }
}

PreviewPanel::PreviewPanel(DialogPreview preview, QWidget* parent)
    : QWidget(parent), m_preview(std::move(preview)), m_warning(new QWidget(this)),
      m_warningIcon(new QLabel(m_warning)), m_warningText(new QLabel(m_warning)),
      m_swatches(new SwatchView(this)), m_caption(new QLabel(this)),
      m_worker([panel = QPointer<PreviewPanel>(this)] {
          // On the worker's thread: only hand over to the panel's own.
          QMetaObject::invokeMethod(
              panel,
              [panel] {
                  // The QPointer is null if the panel was destroyed before the queued call ran.
                  // take() may give nothing, so an empty result is skipped.
                  if (panel) {
                      if (auto content = panel->m_worker.take())
                          panel->showContent(*content);
                  }
              },
              Qt::QueuedConnection);
      }) {
    setObjectName("previewPanel");
    setAccessibleName("Palette preview");
    // Captions quote file names and file contents: never read as markup.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The caption and warning are capped at the grid's hinted width. showCaption elides to this
    // maximum width, so a name never widens the panel.
    m_caption->setMaximumWidth(m_swatches->sizeHint().width());
    // The warning comes first, with the style's own warning sign, drawn for this screen's
    // scale and the theme's colours.
    m_warning->setObjectName("previewWarning");
    m_warningText->setTextFormat(Qt::PlainText);
    m_warningText->setWordWrap(true);
    m_warningText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_warningText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warningIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_warningIcon->setAccessibleName("Warning");
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningLayout->addWidget(m_warningText, 1);
    m_warning->setMaximumWidth(m_swatches->sizeHint().width());
    // It stays hidden until showContent gets a non-empty warning; warning() reports nothing while
    // it is hidden.
    m_warning->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_warning);
    layout->addWidget(m_swatches);
    layout->addWidget(m_caption);
    // The stretch keeps the items packed at the top when the dialog is taller.
    layout->addStretch();
    if (m_preview.sourceType) {
        // It captures a copy of the preview settings, so the work never touches the panel.
        m_worker.request([preview = m_preview] { return previewFor(preview, {}); });
    }
}

void PreviewPanel::selectionChanged(const QString& path) {
    if (m_preview.sourceType)
        return;
    // The path is converted before capture, so the request holds its own string.
    m_worker.request([file = path.toStdString()] { return selectionPreview(file); });
}

QString PreviewPanel::caption() const {
    return m_fullCaption;
}

QString PreviewPanel::shownCaption() const {
    return m_caption->text();
}

QString PreviewPanel::warning() const {
    return m_warning->isHidden() ? QString() : m_warningText->text();
}

void PreviewPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Elision depends on font metrics, so a new font or style redoes it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showCaption();
}

void PreviewPanel::showContent(const PreviewContent& content) {
    m_swatches->setColours(content.colours);
    m_fullCaption = QString::fromStdString(content.caption);
    showCaption();
    const QString warning = QString::fromStdString(content.warning);
    m_warningText->setText(warning);
    if (!warning.isEmpty()) {
        // The sign is two text lines high, e.g. 32 px beside a 16 px line.
        const int side = m_warningText->fontMetrics().height() * 2;
        const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
        m_warningIcon->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
    }
    m_warning->setVisible(!warning.isEmpty());
    // Screen readers hear the warning first, then the caption.
    setAccessibleDescription(warning.isEmpty() ? m_fullCaption : warning + '\n' + m_fullCaption);
}

// A name too long for the panel's width is shortened in its middle; the tool tip has it all.
void PreviewPanel::showCaption() {
    const QFontMetrics metrics = m_caption->fontMetrics();
    const std::string shown =
        elideLongWords(m_fullCaption.toStdString(), m_caption->maximumWidth(),
                       [&metrics](const std::string& word) {
                           return metrics.horizontalAdvance(QString::fromStdString(word));
                       });
    m_caption->setText(QString::fromStdString(shown));
    // The tool tip appears only when elision changed the text.
    m_caption->setToolTip(shown == m_fullCaption.toStdString() ? QString() : m_fullCaption);
}

} // namespace tintmill::ui
