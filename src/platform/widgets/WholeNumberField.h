#pragma once

#include <QString>

#include <functional>

class QLineEdit;

// A field that holds a whole number (a price, a count): the digits 0 to 9 and nothing else. Whatever
// way text comes in (typed, pasted, dropped, from an input method) a change that would leave anything
// else in the field is refused: the field keeps what it held, nothing is dropped or converted (no
// "12.5" made into "125", no full-width "１２０" made into "120"), and `refused` is told in words that
// name the field. The field may be emptied while typing; what an empty field means is for its window
// to say when it is left or read.
//
// Text the program itself puts into the field is not refused here; its reader checks it.
namespace WholeNumberField {

using Refusal = std::function<void(const QString &message)>;

void Install(QLineEdit *field, const QString &fieldName, Refusal refused);

// Only the digits 0 to 9, at least one.
bool IsWholeNumber(const QString &text);

// "<field>只能填写整数，“<text>”不是整数，没有填入".
QString RefusedText(const QString &fieldName, const QString &text);

} // namespace WholeNumberField
