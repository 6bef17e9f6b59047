/*
 * Keeps the sinks connected to one outgoing interface, each under a cookie that Advise hands out
 * and Unadvise takes back. The list owns one reference per sink, while the point's own lifetime
 * follows its container. Enumeration works on a copy of the list, so later connections don't alter
 * it.
 */
#include "component/ConnectionPoint.h"

#include <new>

#include "component/Enumerator.h"

namespace corvelin {

CConnectionPoint::~CConnectionPoint() {
    for (CONNECTDATA& sink : m_sinks) {
        sink.pUnk->Release();
    }
}

HRESULT CConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) {
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IConnectionPoint*>(this);
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) {
        return E_POINTER;
    }
    *iid = m_iid;
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container == nullptr) {
        return E_POINTER;
    }
    m_container->AddRef();
    *container = m_container;
    return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie == nullptr) {
        return E_POINTER;
    }
    *cookie = 0;
    if (sink == nullptr) {
        return E_POINTER;
    }
    // The reference gained from QueryInterface is the one the list keeps, so it must be given back
    // if the list can't grow. The cookie advances only after a successful insertion. Connecting
    // the same sink twice makes two entries with separate cookies.
    void* typed = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, &typed)) || typed == nullptr) {
        return CONNECT_E_CANNOTCONNECT;
    }
    try {
        m_sinks.push_back(CONNECTDATA{static_cast<IUnknown*>(typed), m_nextCookie});
    } catch (const std::bad_alloc&) {
        static_cast<IUnknown*>(typed)->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = m_nextCookie++;
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->dwCookie == cookie) {
            // The entry is removed before the release, since releasing may run the sink's own
            // code, which could call back into this point while the iterator is in use.
            IUnknown* sink = it->pUnk;
            m_sinks.erase(it);
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT CConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections == nullptr) {
        return E_POINTER;
    }
    *connections = CEnumConnections::Create(m_sinks);
    return *connections ? S_OK : E_OUTOFMEMORY;
}

}  // namespace corvelin
