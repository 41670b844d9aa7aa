// The panel on the right of the file dialogs: a palette's colours as a grid of square
// swatches, and one line that says what the file is.
#pragma once

#include "ui/palette_preview.h"

#include <QWidget>

class QLabel;

namespace tintmill::ui {

class SwatchView final : public QWidget {
public:
    explicit SwatchView(QWidget* parent = nullptr);

    void setColours(std::vector<PaletteEntry> colours);
    const std::vector<PaletteEntry>& colours() const { return m_colours; }
    // Where colour `index` is drawn; empty when there is no such colour.
    QRect cellRect(std::size_t index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PaletteEntry> m_colours;
};

class PreviewPanel final : public QWidget {
public:
    explicit PreviewPanel(DialogPreview preview, QWidget* parent = nullptr);

    // The file the dialog would take now, selected or typed; empty when none. A panel that
    // previews a chosen source ignores it.
    void selectionChanged(const QString& path);

    // The whole caption; the panel shows a long name in it shortened, with the whole caption
    // as its tool tip.
    QString caption() const;
    QString shownCaption() const;
    // The warning shown above the swatches, empty when there is none.
    QString warning() const;
    QLabel* warningIcon() const { return m_warningIcon; }
    SwatchView* swatches() const { return m_swatches; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showContent(const PreviewContent& content);
    void showCaption();

    DialogPreview m_preview;
    QWidget* m_warning;
    QLabel* m_warningIcon;
    QLabel* m_warningText;
    SwatchView* m_swatches;
    QLabel* m_caption;
    QString m_fullCaption;
    PreviewWorker m_worker;
};

} // namespace tintmill::ui
