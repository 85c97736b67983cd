#include "printer/simulator/ead_signature.h"

#include <QFile>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace ecfsim {

namespace {

constexpr int kKeyDigits = 256;
constexpr unsigned long kPublicExponent = 65537;
const QByteArray kRecord = QByteArrayLiteral("EAD");

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

bool isKey(const QString& hex) {
  if (hex.size() != kKeyDigits) return false;
  for (QChar c : hex)
    if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F')) return false;
  return true;
}

Bignum bignum(const QString& hex) {
  BIGNUM* b = nullptr;
  if (BN_hex2bn(&b, hex.toLatin1().constData()) == 0) return nullptr;
  return Bignum(b);
}

// The RSA key from its modulus, the fixed public exponent and, for signing,
// the private exponent.
Pkey rsaKey(const QString& modulusHex, const QString& privateExponentHex) {
  const bool priv = !privateExponentHex.isEmpty();
  if (!isKey(modulusHex) || (priv && !isKey(privateExponentHex))) return nullptr;
  Bignum n = bignum(modulusHex), e(BN_new()), d = priv ? bignum(privateExponentHex) : nullptr;
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!n || !e || !bld || (priv && !d) || BN_set_word(e.get(), kPublicExponent) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1 ||
      (priv && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) != 1))
    return nullptr;
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1)
    return nullptr;
  return Pkey(key);
}

bool readAll(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll();
  return f.error() == QFile::NoError;
}

}  // namespace

QString md5OfFile(const QString& path) {
  QByteArray content;
  if (!readAll(path, &content)) return QString();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(content.constData(), size_t(content.size()), digest, &size, EVP_md5(), nullptr) != 1)
    return QString();
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
}

QString signMd5(const QByteArray& content, const QString& modulusHex,
                const QString& privateExponentHex) {
  if (privateExponentHex.isEmpty()) return QString();
  const Pkey key = rsaKey(modulusHex, privateExponentHex);
  MdCtx md(EVP_MD_CTX_new());
  if (!key || !md ||
      EVP_DigestSignInit(md.get(), nullptr, EVP_md5(), nullptr, key.get()) != 1 ||
      EVP_DigestSignUpdate(md.get(), content.constData(), size_t(content.size())) != 1)
    return QString();
  QByteArray signature(EVP_PKEY_get_size(key.get()), '\0');
  size_t size = size_t(signature.size());
  if (EVP_DigestSignFinal(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &size) != 1)
    return QString();
  // A signature is as long as the modulus; leading zero bytes stay digits.
  return QString::fromLatin1(signature.left(int(size)).toHex().toUpper())
      .rightJustified(kKeyDigits, u'0');
}

bool appendEad(const QString& path, const QString& modulusHex, const QString& privateExponentHex,
               QString* signature) {
  QByteArray content;
  if (!readAll(path, &content)) return false;
  const QByteArray lineEnd = !content.isEmpty() && !content.endsWith('\n') ? "\r\n" : "";
  const QString digits = signMd5(content + lineEnd, modulusHex, privateExponentHex);
  if (digits.isEmpty()) return false;
  const QByteArray record = lineEnd + kRecord + digits.toLatin1() + "\r\n";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  if (f.write(record) != record.size() || !f.flush()) {
    // Never leave half a record behind.
    f.close();
    f.resize(content.size());
    return false;
  }
  if (signature) *signature = digits;
  return true;
}

EadCheck verifyEad(const QString& path, const QString& modulusHex, QByteArray* body,
                   QByteArray* signature) {
  QByteArray content;
  if (!readAll(path, &content)) return EadCheck::Unreadable;
  QByteArray text = content;
  while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
  const qsizetype start = text.lastIndexOf('\n') + 1;
  const QByteArray last = text.mid(start);
  if (!last.startsWith(kRecord) || last.size() != kRecord.size() + kKeyDigits ||
      !isKey(QString::fromLatin1(last.mid(kRecord.size()))))
    return EadCheck::NoRecord;
  const QByteArray signed_ = content.left(start);
  const QByteArray sig = QByteArray::fromHex(last.mid(kRecord.size()));
  if (body) *body = signed_;
  if (signature) *signature = sig;
  const Pkey key = rsaKey(modulusHex, QString());
  if (!key) return EadCheck::BadKey;
  MdCtx md(EVP_MD_CTX_new());
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_md5(), nullptr, key.get()) != 1 ||
      EVP_DigestVerifyUpdate(md.get(), signed_.constData(), size_t(signed_.size())) != 1)
    return EadCheck::BadSignature;
  return EVP_DigestVerifyFinal(md.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                               size_t(sig.size())) == 1
             ? EadCheck::Valid
             : EadCheck::BadSignature;
}

QString eadCheckText(EadCheck check) {
  switch (check) {
    case EadCheck::Valid: return QStringLiteral("assinatura EAD válida");
    case EadCheck::Unreadable: return QStringLiteral("não foi possível ler o arquivo");
    case EadCheck::NoRecord: return QStringLiteral("o arquivo não termina com um registro EAD");
    case EadCheck::BadKey: return QStringLiteral("a chave pública não tem 256 dígitos hexadecimais");
    case EadCheck::BadSignature:
      return QStringLiteral("assinatura EAD inválida: o arquivo foi alterado depois de assinado, "
                            "ou foi assinado com outra chave");
  }
  return QString();
}

}  // namespace ecfsim
