#include "inspector/field_entry.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "support/number_text.h"

namespace velmorin {
namespace {

const QString kRefusedStyle = QStringLiteral("QLineEdit { border: 2px solid #c62828; }");

}  // namespace

FieldSpinBox::FieldSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!note_.isEmpty() || refused_) SetNote({}, false);
    });
}

QValidator::State FieldSpinBox::validate(QString& input, int& position) const {
    const QString separator = locale().decimalPoint();
    if (separator != QStringLiteral(".")) input.replace(QStringLiteral("."), separator);
    const QValidator::State state = QDoubleSpinBox::validate(input, position);
    // Anything may be typed; Enter says what is wrong with it.
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void FieldSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Enter();
        selectAll();
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void FieldSpinBox::Enter() {
    const QString typed = cleanText().trimmed();
    QString text = typed;
    const QString separator = locale().decimalPoint();
    if (separator != QStringLiteral(".")) text.replace(separator, QStringLiteral("."));
    const Checked<double> read = DoubleFromText(text.toStdString(), {});
    if (!read.ok() || !std::isfinite(read.Value())) {
        const QString separators = separator == QStringLiteral(".")
                                       ? QStringLiteral("a period")
                                       : QStringLiteral("%1 or a period").arg(separator);
        SetNote(QStringLiteral("'%1' is not a number: a field from %2 to %3, with %4")
                    .arg(typed, locale().toString(minimum(), 'f', 0),
                         locale().toString(maximum(), 'f', 0), separators),
                true);
        return;
    }
    const double clamped = std::clamp(read.Value(), minimum(), maximum());
    if (clamped != read.Value()) {
        SetNote(QStringLiteral("%1 is outside %2 to %3: set to %4")
                    .arg(typed, locale().toString(minimum(), 'f', 0),
                         locale().toString(maximum(), 'f', 0),
                         locale().toString(clamped, 'f', decimals())),
                false);
    } else {
        SetNote({}, false);
    }
    setValue(clamped);
    // The text as the value reads, also when the value did not change.
    lineEdit()->setText(textFromValue(value()));
}

void FieldSpinBox::SetNote(const QString& note, bool refused) {
    note_ = note;
    refused_ = refused;
    lineEdit()->setStyleSheet(refused ? kRefusedStyle : QString());
    if (on_note) on_note(note);
}

}  // namespace velmorin
