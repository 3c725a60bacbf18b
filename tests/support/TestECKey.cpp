/*
 * Generates a key on the named curve and keeps it both as an OpenSSL object and as unencrypted PEM
 * text.
 */
#include "TestECKey.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

TestECKey::TestECKey(const char *curve)
    : m_key(EVP_EC_gen(curve))
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the text is copied before the BIO is freed.
    m_pem = QString::fromLatin1(data, length);
    BIO_free(bio);
}

TestECKey::~TestECKey()
{
    EVP_PKEY_free(m_key);
}
