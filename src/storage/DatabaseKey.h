#pragma once

#include <QByteArray>

// The page-encryption key of the data file. It is a deployment setting (chosen when the program is
// built) and is defined in exactly one place; it is never logged, shown or written to a file.
QByteArray DatabaseKey();
