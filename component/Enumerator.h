// CEnumerator: a snapshot enumerator for IEnumConnectionPoints and IEnumConnections.
//
// The items are copied when the enumerator is made; each item holds a reference (Traits::Copy
// AddRefs it, Traits::Destroy releases it) and every item handed out through Next carries its own.
// Enumerators count as live objects of the module.
#pragma once

#include <new>
#include <vector>

#include "component/Module.h"
#include "platform/Unknown.h"

namespace corvelin {

// For items that are plain interface pointers. A connection point passes AddRef on to its
// container, so an enumerator holding one keeps the whole object alive.
struct SInterfaceItemTraits {
    template <class T>
    static void Copy(T* item) {
        item->AddRef();
    }
    template <class T>
    static void Destroy(T* item) {
        item->Release();
    }
};

// For connection records: the cookie is copied as plain data, and only the sink pointer carries a
// reference.
struct SConnectDataTraits {
    static void Copy(CONNECTDATA& item) { item.pUnk->AddRef(); }
    static void Destroy(CONNECTDATA& item) { item.pUnk->Release(); }
};

// Traits supplies the reference counting for Item, so one implementation serves both bare pointers
// and records that contain one.
template <class EnumInterface, const IID& ENUM_IID, class Item, class Traits>
class CEnumerator final : public EnumInterface {
public:
    // A new enumerator over `items` (each AddRef'd here), or null when memory runs out.
    static CEnumerator* Create(const std::vector<Item>& items, size_t position = 0) {
        auto* enumerator = new (std::nothrow) CEnumerator();
        if (enumerator == nullptr) {
            return nullptr;
        }
        try {
            enumerator->m_items = items;
        } catch (const std::bad_alloc&) {
            // The item list is still empty at this point, so the destructor releases no item and
            // only lowers the module lock count.
            delete enumerator;
            return nullptr;
        }
        // Copying the vector duplicates the pointers without counting them. These references
        // balance the ones the destructor releases.
        for (Item& item : enumerator->m_items) {
            Traits::Copy(item);
        }
        enumerator->m_position = position;
        enumerator->m_refCount = 1;
        return enumerator;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (riid != IID_IUnknown && riid != ENUM_IID) {
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<EnumInterface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override {
        ULONG count = --m_refCount;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    // `fetched` may be null only when at most one item is asked for, as the return value then
    // tells whether it was delivered. With three items and position 2, Next(2) writes one item,
    // sets `fetched` to 1 and returns S_FALSE.
    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
        if (items == nullptr || (count > 1 && fetched == nullptr)) {
            return E_POINTER;
        }
        ULONG done = 0;
        for (; done < count && m_position < m_items.size(); ++done, ++m_position) {
            items[done] = m_items[m_position];
            Traits::Copy(items[done]);
        }
        if (fetched != nullptr) {
            *fetched = done;
        }
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // The position never passes the end, so this subtraction can't wrap. With three items and
        // position 1, Skip(5) finds two left, stops at 3 and returns S_FALSE.
        size_t left = m_items.size() - m_position;
        m_position += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_position = 0;
        return S_OK;
    }
    // The copy starts at the current position with its own references, and the two then advance
    // independently.
    HRESULT Clone(EnumInterface** copy) override {
        if (copy == nullptr) {
            return E_POINTER;
        }
        *copy = Create(m_items, m_position);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Paired with the Unlock in the destructor, so the module stays locked for as long as the
    // enumerator exists.
    CEnumerator() { Module().Lock(); }
    ~CEnumerator() {
        for (Item& item : m_items) {
            Traits::Destroy(item);
        }
        Module().Unlock();
    }

    // Zero only during construction; Create sets it to 1 for the caller once the items are held.
    ULONG m_refCount = 0;
    std::vector<Item> m_items;
    size_t m_position = 0;
};

using CEnumConnectionPoints = CEnumerator<IEnumConnectionPoints, IID_IEnumConnectionPoints,
                                          IConnectionPoint*, SInterfaceItemTraits>;
using CEnumConnections =
    CEnumerator<IEnumConnections, IID_IEnumConnections, CONNECTDATA, SConnectDataTraits>;

}  // namespace corvelin
