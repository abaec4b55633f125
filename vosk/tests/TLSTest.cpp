// Tests thread-local storage: one key from init to de-init.
#include "Vosk/TLS.h"

#include <gtest/gtest.h>

using Orvo::Vosk::TLS;

namespace {

// The key works: a value stored under it on this thread reads back.
bool keyWorks(pthread_key_t key)
{
    int marker = 0;
    return pthread_setspecific(key, &marker) == 0 && pthread_getspecific(key) == &marker &&
           pthread_setspecific(key, nullptr) == 0;
}

TEST(TLS, InitMakesOneKeyUntilDeInit)
{
    ASSERT_FALSE(TLS::m_bIsInit);
    EXPECT_EQ(0u, TLS::m_aThreadFlagKey);

    TLS::init();
    pthread_key_t key = TLS::m_aThreadFlagKey;
    EXPECT_TRUE(TLS::m_bIsInit);
    EXPECT_NE(0u, key);
    EXPECT_TRUE(keyWorks(key));
    TLS::init();
    EXPECT_EQ(key, TLS::m_aThreadFlagKey) << "a second init keeps the key";

    TLS::deInit();
    EXPECT_FALSE(TLS::m_bIsInit);
    EXPECT_EQ(0u, TLS::m_aThreadFlagKey);
    TLS::deInit(); // nothing left to delete

    TLS::init();
    EXPECT_TRUE(TLS::m_bIsInit);
    EXPECT_NE(0u, TLS::m_aThreadFlagKey);
    EXPECT_TRUE(keyWorks(TLS::m_aThreadFlagKey));
    TLS::deInit();
}

} // namespace
