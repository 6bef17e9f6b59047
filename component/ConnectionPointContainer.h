// CConnectionPointContainer: an extra base of CDualObject offering one connection point per
// interface id given. With none, FindConnectionPoint always fails with CONNECT_E_NOCONNECTION
// and the enumeration is empty.
//
//     CConnectionPointContainer<DIID__ISMTPEvents>   one point (SMTP)
//     CConnectionPointContainer<>                    no points (POP3)
#pragma once

#include <array>
#include <vector>

#include "component/ConnectionPoint.h"
#include "component/Enumerator.h"
#include "platform/Unknown.h"

namespace corvelin {

template <const IID&... POINT_IIDS>
class CConnectionPointContainer : public IConnectionPointContainer {
public:
    using Interface = IConnectionPointContainer;
    static constexpr const IID& INTERFACE_ID = IID_IConnectionPointContainer;

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        if (points == nullptr) {
            return E_POINTER;
        }
        *points = nullptr;
        try {
            std::vector<IConnectionPoint*> items;
            for (CConnectionPoint& point : m_points) {
                items.push_back(&point);
            }
            *points = CEnumConnectionPoints::Create(items);
        } catch (const std::bad_alloc&) {
        }
        return *points ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (point == nullptr) {
            return E_POINTER;
        }
        *point = nullptr;
        for (CConnectionPoint& candidate : m_points) {
            if (candidate.Iid() == riid) {
                candidate.AddRef();
                *point = &candidate;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

protected:
    CConnectionPointContainer() = default;

private:
    std::array<CConnectionPoint, sizeof...(POINT_IIDS)> m_points{{{this, POINT_IIDS}...}};
};

}  // namespace corvelin
