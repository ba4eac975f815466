#pragma once

class QLineEdit;

// Password fields show every typed character as "*", in every window alike.
void MaskWithAsterisks(QLineEdit *field);
