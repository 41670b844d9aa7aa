#include "ui/qt/qt_platform.h"

#include "ui/qt/preview_panel.h"
#include "ui/qt/tintmill_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTreeView>

#include "ui/icons/tintmill-16.xpm"
#include "ui/icons/tintmill-32.xpm"

#include <algorithm>

namespace tintmill::ui {

namespace {

// The file list's names, with the whole name as a tool tip where the list shortens it.
class NameTips final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ToolTipRole && index.column() == 0)
            return QIdentityProxyModel::data(index, Qt::DisplayRole);
        return QIdentityProxyModel::data(index, role);
    }
};

std::size_t indexOf(Choice choice) {
    return static_cast<std::size_t>(choice);
}

QString toQt(const std::string& text) {
    return QString::fromStdString(text);
}

// Within the screen's available area, centred on it, however large the scale or the font:
// every button, Cancel among them, stays within reach.
void fitToScreen(QWidget& dialog) {
    const QScreen* screen = dialog.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Room for a window manager's frame, which is not known before the dialog is shown.
    const QSize room = available.size() - QSize(16, 48);
    dialog.ensurePolished();
    if (QLayout* layout = dialog.layout()) {
        layout->activate();
        // The layout may give up its minimum, so that a small screen still holds the dialog.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    }
    dialog.setMinimumSize(dialog.minimumSize().boundedTo(room));
    dialog.resize(dialog.sizeHint().expandedTo(dialog.size()).boundedTo(room));
    QRect frame(QPoint(), dialog.size() + QSize(16, 48));
    frame.moveCenter(available.center());
    dialog.move(frame.topLeft());
}

} // namespace

QStringList qtNameFilters(const std::string& filter) {
    const QStringList parts = toQt(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // "*.*" means every file on Windows, while Qt would demand a dot in the name.
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QStringList list = patterns.split(' ', Qt::SkipEmptyParts);
        for (QString& pattern : list) {
            if (pattern == "*.*")
                pattern = "*";
        }
        // Qt reads the patterns from the last parentheses; the dialog hides them, so the user
        // sees the description exactly as given.
        filters << parts[i] + " (" + list.join(' ') + ")";
    }
    return filters;
}

QtPlatform::QtPlatform() : m_window(std::make_unique<TintmillWindow>()) {
    QIcon icon;
    icon.addPixmap(QPixmap(tintmill_16_xpm));
    icon.addPixmap(QPixmap(tintmill_32_xpm));
    QApplication::setWindowIcon(icon);
    m_window->setWindowIcon(icon);

    QObject::connect(m_window.get(), &TintmillWindow::choiceToggled, m_window.get(),
                     [this](Choice choice, bool checked) {
                         // Changes made in code are told too; only the user's selections
                         // run a handler, as on Windows.
                         const auto& handler = m_handlers[indexOf(choice)];
                         if (checked && !m_changingInCode && handler)
                             handler();
                     });
    QObject::connect(m_window.get(), &TintmillWindow::closeRequested, m_window.get(),
                     [this] { unload(); });
}

QtPlatform::~QtPlatform() = default;

int QtPlatform::run(const std::function<void()>& load) {
    load();
    if (m_exitStatus)
        return *m_exitStatus;
    m_eventLoopRunning = true;
    const int status = QApplication::exec();
    m_eventLoopRunning = false;
    return m_exitStatus.value_or(status);
}

QWidget* QtPlatform::window() const {
    return m_window.get();
}

QRadioButton* QtPlatform::choiceButton(Choice choice) const {
    return m_window->choiceButton(choice);
}

void QtPlatform::showWindow() {
    if (m_lastPlace) {
        // Where the user saw it last, grown about its middle if a caption widened it. Only
        // the client area is placed: a hidden window's frame is not known to Qt.
        QRect place(QPoint(), m_window->size());
        place.moveCenter(m_lastPlace->center());
        place.moveTop(m_lastPlace->top());
        m_window->setGeometry(place);
    } else if (!m_shownBefore) {
        m_shownBefore = true;
        if (const QScreen* screen = m_window->screen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QtPlatform::hideWindow() {
    if (m_window->isVisible())
        m_lastPlace = m_window->geometry();
    m_window->hide();
}

void QtPlatform::setCaption(const std::string& caption) {
    m_window->setCaption(toQt(caption));
}

void QtPlatform::clearChoice(Choice choice) {
    const QScopedValueRollback inCode(m_changingInCode, true);
    m_window->setChoiceChecked(choice, false);
}

void QtPlatform::selectChoice(Choice choice) {
    const QScopedValueRollback inCode(m_changingInCode, true);
    m_window->setChoiceChecked(choice, true);
}

void QtPlatform::onChoiceSelected(Choice choice, std::function<void()> handler) {
    m_handlers[indexOf(choice)] = std::move(handler);
}

std::optional<std::string> QtPlatform::showFileDialog(FileDialogKind kind,
                                                      const FileDialogSettings& settings,
                                                      const DialogPreview& preview) {
    QFileDialog dialog(nullptr, toQt(settings.title));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Qt's own dialog: the desktop's native one has no room for the preview panel.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Before anything follows the views' selection: a proxy gives them new selection models.
    dialog.setProxyModel(new NameTips(&dialog));
    auto* panel = new PreviewPanel(preview, &dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    // The panel shows the file that Open or Save would take: the one selected in the list, or
    // else the name typed or completed in "File name", within the folder shown. The current
    // row alone takes nothing: Tab into the list moves it while the typed name stays chosen.
    const auto followChoice = [&dialog, panel] {
        const QStringList chosen = dialog.selectedFiles();
        panel->selectionChanged(chosen.isEmpty() ? QString() : chosen.constFirst());
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, panel, followChoice);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, panel, followChoice);
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
        QObject::connect(name, &QLineEdit::textChanged, panel, followChoice);
    if (auto* list = dialog.findChild<QListView*>("listView"))
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, panel,
                         followChoice);
    // Long names are shortened in their middle, where the extension survives; the detail
    // columns are as wide as their text ("768 bytes", "plain text document").
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
        view->setTextElideMode(Qt::ElideMiddle);
    // The name takes what room is left, so that the other columns stay in view.
    if (auto* tree = dialog.findChild<QTreeView*>("treeView")) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (kind == FileDialogKind::open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode((settings.flags & flagFileMustExist) ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    // Qt's dialog has no read-only check box, so flagHideReadOnly needs nothing here.

    const QStringList filters = qtNameFilters(settings.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const auto index = std::clamp<qsizetype>(settings.filterIndex - 1, 0, filters.size() - 1);
        dialog.selectNameFilter(filters[index]);
    }

    // Like the Windows dialogs, start where the last file was chosen in this session.
    if (!settings.fileName.empty()) {
        const QFileInfo current(toQt(settings.fileName));
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    } else if (!m_lastFolder.isEmpty()) {
        dialog.setDirectory(m_lastFolder);
    }

    fitToScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    m_lastFolder = QFileInfo(chosen).absolutePath();
    return chosen.toStdString();
}

Answer QtPlatform::ask(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, toQt(title), toQt(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::No ? Answer::no : Answer::yes;
}

void QtPlatform::unload() {
    end(0);
}

void QtPlatform::reportFailure(const std::string& message) {
    m_window->hide();
    QMessageBox box(QMessageBox::Critical, "Tintmill", toQt(message), QMessageBox::Ok);
    box.exec();
    end(1);
}

void QtPlatform::end(int status) {
    if (m_exitStatus)
        return;
    m_exitStatus = status;
    m_window->hide();
    if (m_eventLoopRunning)
        QCoreApplication::exit(status);
}

} // namespace tintmill::ui
