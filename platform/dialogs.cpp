/*
 * Turns a title, a filter text and a proposed file name into a modal open dialog and brings the
 * chosen path back. Execute either hands over to Script or fills a QFileDialog, and on the
 * dialog's path file_name_ changes only after an accepted choice. The same three settings can be
 * assigned by name through the property table, which chains to that of TComponent.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace platform {

namespace {

constexpr TPropertyInfo kOpenDialogProperties[] = {
    Property<&TOpenDialog::SetTitle>("Title"),
    Property<&TOpenDialog::SetFilter>("Filter"),
    Property<&TOpenDialog::SetFileName>("FileName"),
};

}  // namespace

constinit const TPropertyTable TOpenDialog::kProperties{&TComponent::kProperties,
                                                        kOpenDialogProperties};

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

QStringList TOpenDialog::NameFiltersFromFilter(const std::string& filter) {
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    // Splitting an empty text still gives one empty part, which would turn into the nameless
    // filter " (*)".
    if (filter.empty()) return filters;
    // Descriptions and patterns alternate, hence the step of two. "Text|*.txt;*.log|All|*" gives
    // "Text (*.txt *.log)" and "All (*)"; a last description without a partner gets "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                patterns << p.trimmed();
            }
        }
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

bool TOpenDialog::Execute() {
    if (Script) {
        const TScript script = Script;  // the script may replace itself
        return script(*this);
    }
    QFileDialog dialog(QApplication::activeWindow(),
                       QString::fromStdString(title_.empty() ? std::string("Open") : title_));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's dialog matches the patterns in either case.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Show the descriptions as written, without the patterns added after them.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = NameFiltersFromFilter(filter_);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    const QString proposed = QString::fromStdString(file_name_);
    const QFileInfo proposed_info(proposed);
    // "maps/a.pal" opens the folder maps, resolved against the current directory, and selects
    // a.pal there; a bare "a.pal" is looked for in the current directory itself.
    if (proposed.contains(QLatin1Char('/'))) {
        dialog.setDirectory(proposed_info.absolutePath());
    } else {
        dialog.setDirectory(QDir::currentPath());
    }
    if (!proposed.isEmpty()) dialog.selectFile(proposed_info.fileName());
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    file_name_ = files.first().toStdString();
    return true;
}

}  // namespace platform
