// The counted-reference holder: exactly one reference owned, on every path.
#include "platform/ComPtr.h"

#include <gtest/gtest.h>

#include <utility>

#include "TestObject.h"

namespace Norv::Pevo::Platform {
namespace {

using Test::TestObject;

TEST(ComPtr, ConstructionFromRawAddsAndDestructionReleases) {
    TestObject* pObject = TestObject::Create();
    {
        ComPtr<IRunnableObject> p(pObject);
        EXPECT_EQ(pObject->RefCount(), 2u);
        ComPtr<IRunnableObject> pCopy(p);
        EXPECT_EQ(pObject->RefCount(), 3u);
        ComPtr<IRunnableObject> pMoved(std::move(pCopy));
        EXPECT_EQ(pObject->RefCount(), 3u);
        EXPECT_FALSE(pCopy);
        EXPECT_EQ(pMoved.Get(), pObject);
    }
    EXPECT_EQ(pObject->RefCount(), 1u);
    pObject->Release();
}

TEST(ComPtr, AttachTakesOverAndDetachHandsBack) {
    TestObject* pObject = TestObject::Create();
    ComPtr<IRunnableObject> p;
    p.Attach(pObject);
    EXPECT_EQ(pObject->RefCount(), 1u);
    IRunnableObject* pRaw = p.Detach();
    EXPECT_FALSE(p);
    EXPECT_EQ(pRaw, pObject);
    EXPECT_EQ(pObject->RefCount(), 1u);
    p.Attach(pRaw);
    p.Reset();
    EXPECT_EQ(TestObject::LiveCount(), 0);
}

TEST(ComPtr, AssignmentReleasesWhatWasHeld) {
    TestObject* pFirst = TestObject::Create();
    TestObject* pSecond = TestObject::Create();
    ComPtr<IRunnableObject> p(pFirst);
    ComPtr<IRunnableObject> q(pSecond);
    p = q;
    EXPECT_EQ(pFirst->RefCount(), 1u);
    EXPECT_EQ(pSecond->RefCount(), 3u);
    p = p;  // self-assignment keeps the count
    EXPECT_EQ(pSecond->RefCount(), 3u);
    p = ComPtr<IRunnableObject>();
    q.Reset();
    EXPECT_EQ(pSecond->RefCount(), 1u);
    pFirst->Release();
    pSecond->Release();
}

TEST(ComPtr, OutParameterAddressReleasesFirst) {
    TestObject* pObject = TestObject::Create();
    ComPtr<IRunnableObject> p(pObject);
    IRunnableObject** pp = p.ReleaseAndGetAddressOf();
    EXPECT_EQ(*pp, nullptr);
    EXPECT_EQ(pObject->RefCount(), 1u);
    pObject->Release();
}

TEST(ComPtr, QueryInterfaceToFillsOrEmptiesTheHolder) {
    TestObject* pRunnable = TestObject::Create({.bRunnable = true});
    TestObject* pPlain = TestObject::Create();
    ComPtr<IRunnableObject> p;
    EXPECT_EQ(QueryInterfaceTo(static_cast<IUnknown*>(pRunnable), p), S_OK);
    EXPECT_EQ(pRunnable->RefCount(), 2u);
    // A failed query leaves the holder empty and gives back what it held.
    EXPECT_EQ(QueryInterfaceTo(static_cast<IUnknown*>(pPlain), p), E_NOINTERFACE);
    EXPECT_FALSE(p);
    EXPECT_EQ(pRunnable->RefCount(), 1u);
    EXPECT_EQ(pPlain->RefCount(), 1u);
    pRunnable->Release();
    pPlain->Release();
}

}  // namespace
}  // namespace Norv::Pevo::Platform
