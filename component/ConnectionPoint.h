// CConnectionPoint: one outgoing interface of an object, to which sinks connect.
//
// A point is part of its object: its reference count is the object's (through the container),
// and it keeps a reference to every connected sink until Unadvise or the object's end.
#pragma once

#include <vector>

#include "platform/Unknown.h"

namespace corvelin {

class CConnectionPoint final : public IConnectionPoint {
public:
    CConnectionPoint(IConnectionPointContainer* container, const IID& iid)
        : m_container(container), m_iid(iid) {}
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;
    ~CConnectionPoint();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return m_container->AddRef(); }
    ULONG Release() override { return m_container->Release(); }

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // Connects a sink that answers the point's interface: E_POINTER for null arguments,
    // CONNECT_E_CANNOTCONNECT when the sink lacks the interface. Cookies start at 1.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    // CONNECT_E_NOCONNECTION for a cookie that is not connected.
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    const IID& Iid() const { return m_iid; }

private:
    IConnectionPointContainer* m_container;
    IID m_iid;
    std::vector<CONNECTDATA> m_sinks;
    DWORD m_nextCookie = 1;
};

}  // namespace corvelin
