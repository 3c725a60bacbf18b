#pragma once

#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// A fresh EC private key made for one test run, with its PEM text (PKCS #8, as a ".p8" file holds).
class TestECKey
{
public:
    explicit TestECKey(const char *curve = "P-256");
    ~TestECKey();
    TestECKey(const TestECKey &) = delete;
    TestECKey &operator=(const TestECKey &) = delete;

    EVP_PKEY *key() const { return m_key; }
    const QString &pem() const { return m_pem; }

private:
    EVP_PKEY *m_key{nullptr};
    QString m_pem;
};
