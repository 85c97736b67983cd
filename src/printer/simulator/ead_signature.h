// The EAD record (electronic signature record) that closes a signed export
// file: one last line "EAD" followed by 256 hexadecimal digits, the RSA
// signature (PKCS #1 v1.5, 1024-bit key, public exponent 65537) over the MD5
// of every byte of the file before that line. `openssl dgst -md5 -verify`
// checks it with the public key.
//
// Keys are given as the vendor's functions take them: the modulus and the
// private exponent, each 256 hexadecimal digits.
#ifndef QX_PRINTER_SIMULATOR_EAD_SIGNATURE_H_
#define QX_PRINTER_SIMULATOR_EAD_SIGNATURE_H_

#include <QByteArray>
#include <QString>

namespace ecfsim {

// The MD5 of a file's bytes as 32 lowercase hexadecimal digits; empty when
// the file cannot be read.
QString md5OfFile(const QString& path);

// 256 uppercase hexadecimal digits; empty when a key is not 256 hexadecimal
// digits or the signature cannot be made.
QString signMd5(const QByteArray& content, const QString& modulusHex, const QString& privateExponentHex);

// Appends the EAD record to the file (a line break first when its last line
// has none). False, and the file untouched, when it cannot be read, a key is
// unusable or the record cannot be written. `signature` receives the digits.
bool appendEad(const QString& path, const QString& modulusHex, const QString& privateExponentHex,
               QString* signature = nullptr);

enum class EadCheck {
  Valid,         // the record matches the file and the key
  Unreadable,    // the file cannot be read
  NoRecord,      // the last line is not an EAD record
  BadKey,        // the public key is not 256 hexadecimal digits
  BadSignature,  // the file changed after signing, or another key signed it
};

// Checks a signed file. `body` and `signature`, when given, receive what was
// signed and the signature's bytes.
EadCheck verifyEad(const QString& path, const QString& modulusHex, QByteArray* body = nullptr,
                   QByteArray* signature = nullptr);

// The answer in Portuguese for the support technician.
QString eadCheckText(EadCheck check);

}  // namespace ecfsim

#endif  // QX_PRINTER_SIMULATOR_EAD_SIGNATURE_H_
