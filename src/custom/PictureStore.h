#pragma once

#include <QByteArray>
#include <QString>

class ADOHelper;

// A picture printed on receipts (the logo or the QR code), kept as JPEG bytes in a column of
// tb_Setting. The statements carry no row condition: the table holds one row.
class PictureStore
{
public:
    enum class Column { Logo, QRCode };

    PictureStore(ADOHelper &db, Column column);

    enum class Loaded { Picture, Empty, NoRow };
    // The stored bytes of the first row (Empty when the column is null).
    Loaded Load(QByteArray *bytes);
    bool Save(const QByteArray &jpeg);
    bool Delete();

    QString columnName() const;

private:
    ADOHelper &m_db;
    Column m_column;
};
