// One of the component's objects, created by ProgID and called by member name through
// IDispatch only, as a script calls it.
//
// A member that fails throws a mail failure (CFailure with EXIT_MAIL) whose text is the
// component's own error description, or "<member> failed (0x...)" when the failure carries none.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "corvelin/corvelin.h"
#include "tools/corvelin/OwnedVariant.h"

namespace corvelin::cli {

class CDispatchObject {
public:
    // Creates the object registered under progId. Throws a mail failure that tells the user to
    // register the component when the ProgID is unknown or the object cannot be made.
    static CDispatchObject Create(std::string_view progId);
    // Takes over the reference of an object a member returned (null stays empty).
    explicit CDispatchObject(IDispatch* object) : m_object(object) {}
    ~CDispatchObject();
    CDispatchObject(const CDispatchObject&) = delete;
    CDispatchObject& operator=(const CDispatchObject&) = delete;
    CDispatchObject(CDispatchObject&& other) noexcept;
    CDispatchObject& operator=(CDispatchObject&&) = delete;

    bool Empty() const { return m_object == nullptr; }
    // Whether the object answers member by name (a member of a later interface, for instance).
    bool Has(std::string_view member) const;
    IDispatch* Get() const { return m_object; }

    void Put(std::string_view property, std::string_view text);
    void Put(std::string_view property, LONG number);
    // Puts the characters that utf8 spells (COwnedVariant::FromUtf8).
    void PutUtf8(std::string_view property, std::string_view utf8);
    COwnedVariant Get(std::string_view property);
    // Calls a method; the arguments stand in their natural order.
    COwnedVariant Call(std::string_view method, std::initializer_list<VARIANT*> arguments = {});

    std::string GetText(std::string_view property) { return Get(property).Text(); }
    std::string CallText(std::string_view method, std::initializer_list<VARIANT*> arguments = {}) {
        return Call(method, arguments).Text();
    }

private:
    COwnedVariant Invoke(std::string_view member, WORD flags,
                         std::initializer_list<VARIANT*> arguments);

    IDispatch* m_object = nullptr;
};

}  // namespace corvelin::cli
