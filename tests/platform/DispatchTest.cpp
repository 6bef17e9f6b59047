/*
 * Drives DispInvoke and DispGetIDsOfNames against a hand-made object and the type info loaded from
 * WIDGET_TYPE_LIBRARY. A test collects its arguments in a CArgs, and Call passes them on with the
 * member's numeric id. The outcome then lies in m_result, m_exception and m_argError, while the
 * fake's public fields show whether the member ran and with what values. A failing member also
 * leaves its record in the thread's error slot, so the fixture empties that slot before and after
 * each test.
 */
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "platform/TypeLib.h"
#include "platform/Variant.h"
#include "tests/component/fixtures/WidgetInterface.h"

namespace {

// A hand-made IWidget, so that the engine is tested without the component frame.
class CFakeWidget final : public IWidget {
public:
    // Hands out the same pointer for the three known interfaces, with a reference the caller must
    // release. Any other id sets the output to null, so a caller never sees a stale pointer.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IWidget) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IWidget*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is copied first because m_refs no longer exists once the object has deleted
        // itself.
        ULONG count = --m_refs;
        if (count == 0) {
            delete this;
        }
        return count;
    }
    // The object's own IDispatch half refuses everything. A successful call in these tests
    // therefore reached the member through the type info, not through this Invoke.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT get_Name(BSTR* value) override {
        *value = corvelin::ToBstr(m_name);
        return S_OK;
    }
    HRESULT put_Name(BSTR value) override {
        m_name = corvelin::BstrToNarrow(value);
        return S_OK;
    }
    HRESULT get_Count(LONG* value) override {
        *value = m_count;
        return S_OK;
    }
    HRESULT put_Count(LONG value) override {
        m_count = value;
        return S_OK;
    }
    HRESULT get_When(DATE* value) override {
        *value = m_when;
        return S_OK;
    }
    HRESULT put_When(DATE value) override {
        m_when = value;
        return S_OK;
    }
    HRESULT get_Mood(WidgetMood* value) override {
        *value = m_mood;
        return S_OK;
    }
    HRESULT put_Mood(WidgetMood value) override {
        m_mood = value;
        return S_OK;
    }
    // The result is a new string that the caller frees. Zero or negative times runs no loop and
    // gives an empty string.
    HRESULT Describe(LONG times, BSTR text, BSTR* result) override {
        std::string out;
        for (LONG i = 0; i < times; ++i) {
            out += corvelin::BstrToNarrow(text);
        }
        *result = corvelin::ToBstr(out);
        return S_OK;
    }
    // Publishes an error record with the text unless it is empty, then fails with m_failure.
    HRESULT Fail(BSTR text) override {
        // SysStringLen is 0 for a null string too, so null and empty both leave the thread's error
        // slot untouched.
        if (SysStringLen(text) > 0) {
            ICreateErrorInfo* create = nullptr;
            CreateErrorInfo(&create);
            create->SetSource(const_cast<LPOLESTR>(u"Fake.Widget"));
            create->SetDescription(text);
            IErrorInfo* info = nullptr;
            create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
            // The slot takes its own reference, so both local ones are given back below and the
            // record lives on in the slot.
            SetErrorInfo(0, info);
            info->Release();
            create->Release();
        }
        return m_failure;
    }
    HRESULT Mix(LONG number, double factor, BSTR label, BSTR* result) override {
        char head[64];
        // Produces the part before the label: -7 and 2.5 become "-7|2.5|".
        std::snprintf(head, sizeof head, "%d|%g|", number, factor);
        *result = corvelin::ToBstr(head + corvelin::BstrToNarrow(label));
        return S_OK;
    }
    HRESULT Clone(IWidget** result) override {
        // The new object's initial reference passes to the caller. Only the name is copied; the
        // other fields keep their defaults.
        auto* copy = new CFakeWidget();
        copy->m_name = m_name;
        *result = copy;
        return S_OK;
    }
    HRESULT Adopt(IWidget* other) override {
        // Counted before the null check, so a test can tell a call the engine refused from one
        // that this member itself failed.
        m_adoptCalls++;
        if (other == nullptr) {
            return E_POINTER;
        }
        BSTR name = nullptr;
        other->get_Name(&name);
        m_name = corvelin::BstrToNarrow(name);
        SysFreeString(name);
        return S_OK;
    }
    HRESULT get_Serial(LONG* value) override {
        *value = 42;
        return S_OK;
    }
    HRESULT Touch() override {
        ++m_count;
        return S_OK;
    }

    // Starts at 1 for whoever created the object, who must release it once.
    ULONG m_refs = 1;
    std::string m_name;
    LONG m_count = 0;
    DATE m_when = 0;
    WidgetMood m_mood = Calm;
    // What Fail returns, whether or not it published a record.
    HRESULT m_failure = E_FAIL;
    int m_adoptCalls = 0;
};

// Arguments are given in call order and stored last first, as DISPPARAMS wants them.
class CArgs {
public:
    CArgs() = default;
    // The variants own strings and object references that the destructor frees. A copy would free
    // them a second time.
    CArgs(const CArgs&) = delete;
    CArgs& operator=(const CArgs&) = delete;
    ~CArgs() {
        for (VARIANT& v : m_values) {
            VariantClear(&v);
        }
    }
    CArgs& Long(LONG value) {
        return Add(VT_I4, [&](VARIANT& v) { V_I4(&v) = value; });
    }
    CArgs& Double(double value) {
        return Add(VT_R8, [&](VARIANT& v) { V_R8(&v) = value; });
    }
    CArgs& Str(const char* value) {
        return Add(VT_BSTR, [&](VARIANT& v) { V_BSTR(&v) = corvelin::ToBstr(value); });
    }
    // The added reference balances the VariantClear in the destructor. The cast goes down from
    // IUnknown, so the value must really be an IDispatch. Null is stored as a VT_DISPATCH holding
    // no object.
    CArgs& Object(IUnknown* value) {
        if (value) {
            value->AddRef();
        }
        return Add(VT_DISPATCH,
                   [&](VARIANT& v) { V_DISPATCH(&v) = static_cast<IDispatch*>(value); });
    }
    // Only the address is stored: the target must outlive the call, and clearing the variant does
    // not free what it points to.
    CArgs& Ref(VARTYPE vt, void* target) {
        return Add(static_cast<VARTYPE>(vt | VT_BYREF), [&](VARIANT& v) { V_BYREF(&v) = target; });
    }
    // Marks the single argument as the new value of a property, which is how Automation callers
    // label a put.
    CArgs& NamedPut() {
        m_named = DISPID_PROPERTYPUT;
        m_useNamed = true;
        return *this;
    }
    CArgs& Named(DISPID id) {
        m_named = id;
        m_useNamed = true;
        return *this;
    }
    // The result points into this object. It is good until another argument is added or the CArgs
    // is destroyed, so take it last, once the chain is complete.
    DISPPARAMS* Params() {
        m_params = DISPPARAMS{m_values.empty() ? nullptr : m_values.data(),
                              m_useNamed ? &m_named : nullptr, static_cast<UINT>(m_values.size()),
                              m_useNamed ? 1u : 0u};
        return &m_params;
    }

private:
    // Each value goes in at the front, which reverses the order: Long(3).Str("ab") is stored as
    // "ab" at index 0 and 3 at index 1. The local variant is copied bit for bit and not cleared,
    // because the vector's copy now owns the content.
    template <class F>
    CArgs& Add(VARTYPE vt, F set) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = vt;
        set(v);
        m_values.insert(m_values.begin(), v);
        return *this;
    }

    std::vector<VARIANT> m_values;
    DISPPARAMS m_params{};
    DISPID m_named = 0;
    bool m_useNamed = false;
};

class DispatchEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ITypeLib* lib = nullptr;
        ASSERT_EQ(corvelin::LoadTypeLibFromText(WIDGET_TYPE_LIBRARY, &lib), S_OK);
        ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IWidget, &m_info), S_OK);
        // m_info holds its own reference, so the library pointer is not needed after this.
        lib->Release();
        VariantInit(&m_result);
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override {
        VariantClear(&m_result);
        m_info->Release();
        m_widget->Release();
        SetErrorInfo(0, nullptr);
    }

    // Frees the previous result first, so anything a test wants to keep from it needs its own
    // reference or copy. The 99 is no valid index here: a test that then reads 0 knows the engine
    // wrote it. m_exception is not reset, which is why tests call ClearException after a failure.
    HRESULT Call(DISPID id, WORD flags, CArgs& args) {
        VariantClear(&m_result);
        m_argError = 99;
        return DispInvoke(static_cast<IWidget*>(m_widget), m_info, id, flags, args.Params(),
                          &m_result, &m_exception, &m_argError);
    }
    HRESULT Call(DISPID id, WORD flags) {
        CArgs none;
        return Call(id, flags, none);
    }
    DISPID IdOf(const char16_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(DispGetIDsOfNames(m_info, names, 1, &id), S_OK) << corvelin::ToNarrow(name);
        return id;
    }
    // Reads the string member without looking at the type, so it fits only after a call that
    // returned a BSTR.
    std::string ResultText() { return corvelin::BstrToNarrow(V_BSTR(&m_result)); }
    // The strings in an EXCEPINFO belong to the caller. Resetting the whole structure keeps a
    // later check from seeing freed pointers.
    void ClearException() {
        SysFreeString(m_exception.bstrSource);
        SysFreeString(m_exception.bstrDescription);
        SysFreeString(m_exception.bstrHelpFile);
        m_exception = EXCEPINFO{};
    }

    CFakeWidget* m_widget = new CFakeWidget();
    ITypeInfo* m_info = nullptr;
    // Has no initializer: SetUp must run VariantInit before Call or TearDown may clear it.
    VARIANT m_result;
    EXCEPINFO m_exception{};
    // Counts in stored order, so 0 is the last argument of the call.
    UINT m_argError = 0;
};

constexpr WORD GET = DISPATCH_PROPERTYGET;
constexpr WORD PUT = DISPATCH_PROPERTYPUT;
constexpr WORD METHOD = DISPATCH_METHOD;

TEST_F(DispatchEngine, NamesResolveWithoutRegardToCase) {
    EXPECT_EQ(IdOf(u"describe"), 5);
    EXPECT_EQ(IdOf(u"TOUCH"), 11);
    // The first name is the member and the rest are its parameters, whose ids are their positions:
    // number 0, factor 1, label 2.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"MIX"), const_cast<LPOLESTR>(u"label"),
                        const_cast<LPOLESTR>(u"Number")};
    DISPID ids[3] = {};
    ASSERT_EQ(DispGetIDsOfNames(m_info, names, 3, ids), S_OK);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 0);

    names[0] = const_cast<LPOLESTR>(u"Missing");
    EXPECT_EQ(DispGetIDsOfNames(m_info, names, 1, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    names[0] = const_cast<LPOLESTR>(u"Mix");
    names[1] = const_cast<LPOLESTR>(u"Nope");
    // One unknown parameter fails the call as a whole, yet the names around it still get their
    // ids.
    EXPECT_EQ(DispGetIDsOfNames(m_info, names, 3, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(ids[2], 0);
}

TEST_F(DispatchEngine, PropertiesOfEveryTypeRoundTrip) {
    CArgs name, count, when, mood;
    ASSERT_EQ(Call(1, PUT, name.Str("gear").NamedPut()), S_OK);
    ASSERT_EQ(Call(2, PUT, count.Str("12")), S_OK);  // unnamed put is accepted; string converts
    // A double converts to a date. 37000.5 has an exact binary form, so the value read back can be
    // compared with plain equality.
    ASSERT_EQ(Call(3, PUT, when.Double(37000.5).NamedPut()), S_OK);
    ASSERT_EQ(Call(4, PUT, mood.Long(Grumpy).NamedPut()), S_OK);
    EXPECT_EQ(m_widget->m_count, 12);

    ASSERT_EQ(Call(1, GET), S_OK);
    ASSERT_EQ(V_VT(&m_result), VT_BSTR);
    EXPECT_EQ(ResultText(), "gear");
    // Callers that cannot tell a property read from a call without arguments pass both flags, and
    // the getter must still be found.
    ASSERT_EQ(Call(2, GET | METHOD), S_OK);
    EXPECT_EQ(V_VT(&m_result), VT_I4);
    EXPECT_EQ(V_I4(&m_result), 12);
    ASSERT_EQ(Call(3, GET), S_OK);
    EXPECT_EQ(V_VT(&m_result), VT_DATE);
    EXPECT_EQ(V_DATE(&m_result), 37000.5);
    ASSERT_EQ(Call(4, GET), S_OK);
    EXPECT_EQ(V_VT(&m_result), VT_I4);  // enumerations travel as 32-bit integers
    EXPECT_EQ(V_I4(&m_result), Grumpy);
}

TEST_F(DispatchEngine, MethodArgumentsArriveInCallOrderWhateverTheirKind) {
    CArgs describe, mix, touch;
    ASSERT_EQ(Call(5, METHOD, describe.Long(3).Str("ab")), S_OK);
    EXPECT_EQ(ResultText(), "ababab");
    // Integer, double and pointer arguments go to different registers: mixing them shows that
    // each lands where the member expects it.
    ASSERT_EQ(Call(7, METHOD, mix.Long(-7).Double(2.5).Str("x")), S_OK);
    EXPECT_EQ(ResultText(), "-7|2.5|x");
    ASSERT_EQ(Call(11, METHOD, touch), S_OK);
    // Touch has no output parameter, so the result stays empty. That it ran shows in m_count going
    // from 0 to 1.
    EXPECT_EQ(V_VT(&m_result), VT_EMPTY);
    EXPECT_EQ(m_widget->m_count, 1);
}

TEST_F(DispatchEngine, ByReferenceArgumentsAreReadThroughTheirReference) {
    LONG times = 2;
    BSTR text = SysAllocString(u"yo");
    CArgs args;
    ASSERT_EQ(Call(5, METHOD, args.Ref(VT_I4, &times).Ref(VT_BSTR, &text)), S_OK);
    EXPECT_EQ(ResultText(), "yoyo");
    EXPECT_EQ(corvelin::BstrToNarrow(text), "yo");  // the caller's string is left alone
    SysFreeString(text);
}

TEST_F(DispatchEngine, InterfaceArgumentsAndResults) {
    m_widget->m_name = "origin";
    ASSERT_EQ(Call(8, METHOD), S_OK);
    ASSERT_EQ(V_VT(&m_result), VT_DISPATCH);
    IDispatch* clone = V_DISPATCH(&m_result);
    // The next Call clears m_result and with it the result's reference. This one keeps the clone
    // alive until it has been adopted.
    clone->AddRef();

    CArgs adopt;
    ASSERT_EQ(Call(9, METHOD, adopt.Object(clone)), S_OK);  // QueryInterface'd to IWidget
    EXPECT_EQ(m_widget->m_name, "origin");
    clone->Release();

    CArgs none;
    // A null object is a valid argument, so Adopt runs and fails by itself. The caller gets
    // DISP_E_EXCEPTION, and the member's own E_POINTER is in scode.
    EXPECT_EQ(Call(9, METHOD, none.Object(nullptr)), DISP_E_EXCEPTION);  // reaches the member
    EXPECT_EQ(m_exception.scode, E_POINTER);
    EXPECT_EQ(m_widget->m_adoptCalls, 2);
    ClearException();

    CArgs text;
    // The conversion fails before the member is called, so the count of Adopt calls stays at 2.
    EXPECT_EQ(Call(9, METHOD, text.Str("not an object")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(m_argError, 0u);
    EXPECT_EQ(m_widget->m_adoptCalls, 2);

    // Script hosts pass a variable as a reference to the variant that holds the object.
    auto* named = new CFakeWidget();
    named->m_name = "by reference";
    VARIANT variable;
    VariantInit(&variable);
    V_VT(&variable) = VT_DISPATCH;
    // The variant takes over the creator's reference. The count is therefore 1 before and after
    // the call, and VariantClear below destroys the object.
    V_DISPATCH(&variable) = named;
    CArgs byVariant;
    EXPECT_EQ(Call(9, METHOD, byVariant.Ref(VT_VARIANT, &variable)), S_OK);
    EXPECT_EQ(m_widget->m_name, "by reference");
    EXPECT_EQ(named->m_refs, 1u);  // the call's own reference is given back
    VariantClear(&variable);

    // A reference that points nowhere is refused before the member runs.
    CArgs dangling;
    EXPECT_EQ(Call(9, METHOD, dangling.Ref(VT_DISPATCH, nullptr)), E_INVALIDARG);
    EXPECT_EQ(m_argError, 0u);
    EXPECT_EQ(m_widget->m_adoptCalls, 3);
}

TEST_F(DispatchEngine, CallErrors) {
    struct SCase {
        const char* what;
        DISPID id;
        WORD flags;
        int argc;  // 0..2: how many of (Long 1, Str "s") to pass
        HRESULT expected;
    };
    const SCase cases[] = {
        {"unknown id", 77, METHOD, 0, DISP_E_MEMBERNOTFOUND},
        {"put on a method", 11, PUT, 1, DISP_E_MEMBERNOTFOUND},
        {"put on a read-only property", 10, PUT, 1, DISP_E_MEMBERNOTFOUND},
        {"property get of a method", 11, GET, 0, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", 5, METHOD, 1, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 11, METHOD, 2, DISP_E_BADPARAMCOUNT},
        {"argument to a getter", 2, GET, 1, DISP_E_BADPARAMCOUNT},
    };
    for (const SCase& c : cases) {
        // A CArgs only grows, so each case needs a fresh one.
        CArgs args;
        if (c.argc > 0) {
            args.Long(1);
        }
        if (c.argc > 1) {
            args.Str("s");
        }
        EXPECT_EQ(Call(c.id, c.flags, args), c.expected) << c.what;
    }
    CArgs named;
    // Id 0 would name the first parameter. Names are refused on a method call even though a
    // property put accepts its one.
    EXPECT_EQ(Call(5, METHOD, named.Long(1).Str("s").Named(0)), DISP_E_NONAMEDARGS);
    // Three of the cases aim at Touch, which would have raised the count.
    EXPECT_EQ(m_widget->m_count, 0);  // nothing was called
}

TEST_F(DispatchEngine, ConversionFailuresNameTheArgument) {
    CArgs badTimes;
    // Stored as "x" at 0 and "many" at 1, so the bad argument is reported as 1.
    EXPECT_EQ(Call(5, METHOD, badTimes.Str("many").Str("x")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(m_argError, 1u);  // first argument, stored last
    CArgs badLabel;
    IUnknown* object = static_cast<IWidget*>(m_widget);
    EXPECT_EQ(Call(7, METHOD, badLabel.Long(1).Double(1).Object(object)), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(m_argError, 0u);
    CArgs overflow;
    // 1e12 is a number but exceeds the LONG maximum of 2147483647, so the error is overflow and
    // not a type mismatch.
    EXPECT_EQ(Call(2, PUT, overflow.Double(1e12)), DISP_E_OVERFLOW);
    EXPECT_EQ(m_argError, 0u);
}

TEST_F(DispatchEngine, FailingMemberFillsExceptionFromTheErrorRecord) {
    m_widget->m_failure = DISP_E_EXCEPTION;
    CArgs args;
    ASSERT_EQ(Call(6, METHOD, args.Str("it broke")), DISP_E_EXCEPTION);
    EXPECT_EQ(corvelin::BstrToNarrow(m_exception.bstrSource), "Fake.Widget");
    EXPECT_EQ(corvelin::BstrToNarrow(m_exception.bstrDescription), "it broke");
    EXPECT_EQ(m_exception.scode, DISP_E_EXCEPTION);
    ClearException();
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);  // still there for callers that read it
    info->Release();

    // A member that fails without a record must not inherit an earlier call's.
    CArgs again, silent;
    // Unlike above, nobody collects this record, so it is still in the slot when the next call
    // starts.
    ASSERT_EQ(Call(6, METHOD, again.Str("first")), DISP_E_EXCEPTION);
    ClearException();
    m_widget->m_failure = E_ACCESSDENIED;
    // The empty text makes Fail publish nothing. The exception must carry the new code and no
    // description, not "first".
    ASSERT_EQ(Call(6, METHOD, silent.Str("")), DISP_E_EXCEPTION);
    EXPECT_EQ(m_exception.scode, E_ACCESSDENIED);
    EXPECT_EQ(m_exception.bstrDescription, nullptr);
    ClearException();
}

TEST_F(DispatchEngine, ResultsMayBeDiscardedAndTypeInfoInvokesTheSame) {
    m_widget->m_name = "n";
    // The arguments, result, exception and argument index may all be null when the caller has no
    // use for them.
    EXPECT_EQ(DispInvoke(static_cast<IWidget*>(m_widget), m_info, 1, GET, nullptr, nullptr, nullptr,
                         nullptr),
              S_OK);  // the BSTR result is freed, not leaked
    CArgs args;
    VARIANT result;
    VariantInit(&result);
    // The type info's own Invoke has to behave like DispInvoke, down to the reversed arguments.
    ASSERT_EQ(m_info->Invoke(static_cast<IWidget*>(m_widget), 5, METHOD,
                             args.Long(2).Str("z").Params(), &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(corvelin::BstrToNarrow(V_BSTR(&result)), "zz");
    VariantClear(&result);
}

}  // namespace
