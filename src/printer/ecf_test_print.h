// Readable texts in the failures of the printer folder's own tests (other
// folders' test helpers bring their own).
#ifndef QX_PRINTER_ECF_TEST_PRINT_H_
#define QX_PRINTER_ECF_TEST_PRINT_H_

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#endif  // QX_PRINTER_ECF_TEST_PRINT_H_
