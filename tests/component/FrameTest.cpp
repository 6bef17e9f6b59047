// The object frame, seen through the test server's two classes: factories, interfaces,
// aggregation, lock count, connection points, dispatch and error reporting.
#include <gtest/gtest.h>

#include <string>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ErrorInfo.h"
#include "platform/Registry.h"
#include "platform/Variant.h"
#include "tests/component/ServerLibrary.h"
#include "tests/component/fixtures/WidgetInterface.h"

namespace {

using corvelin::test::CPrivateRegistry;
using corvelin::test::CServerLibrary;

// Members are built in declaration order and destroyed in reverse, so the private registry is in
// place before the server object exists and outlives it. Swapping the two would break that.
class Frame : public ::testing::Test {
protected:
    CPrivateRegistry m_registry;
    CServerLibrary m_server{WIDGET_SERVER_PATH};
};

// An outer object that aggregates: counts its own references and forwards nothing.
class COuter final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        // IUnknown is answered here and not passed on, because the outer object is the identity of
        // the whole aggregate.
        if (riid == IID_IUnknown) {
            AddRef();
            *object = this;
            return S_OK;
        }
        // Any other interface is asked of the inner object's own unknown. Until a test sets
        // m_inner, which it can do only after creation has returned, the answer is E_NOINTERFACE.
        return m_inner ? m_inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Nothing is deleted at zero: the tests keep this object on the stack and read m_refs after
    // the server has let go. The count starts at 1 for the test itself.
    ULONG Release() override { return --m_refs; }

    ULONG m_refs = 1;
    IUnknown* m_inner = nullptr;
};

// A sink for the widget's event interface.
class CSink final : public IDispatch {
public:
    // With false the sink still answers IUnknown and IDispatch but not the event interface, so the
    // same class can play both the accepted and the refused sink.
    explicit CSink(bool answersEvents) : m_answersEvents(answersEvents) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch ||
            (m_answersEvents && riid == DIID__IWidgetEvents)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The tests connect and disconnect sinks without relying on an event being delivered, so the
    // IDispatch methods need no behaviour.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    ULONG m_refs = 1;
    bool m_answersEvents;
};

// Leaves the object's count as it found it, since the reference gained by a successful query is
// released at once. Holding the result as IUnknown is enough for that, because every COM interface
// begins with the IUnknown methods.
bool Answers(IUnknown* object, REFIID riid) {
    IUnknown* found = nullptr;
    if (object->QueryInterface(riid, reinterpret_cast<void**>(&found)) != S_OK) {
        return false;
    }
    found->Release();
    return true;
}

TEST_F(Frame, ClassObjectRequests) {
    // The pointer starts at a value that is not null, so the null seen after the failed request
    // shows that the server cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_server.GetClassObject(CLSID_Widget, IID_IClassFactory, nullptr), E_POINTER);
    // An interface id stands in the place of the class id here: a well-formed GUID that names no
    // class of this server.
    EXPECT_EQ(m_server.GetClassObject(IID_IWidget, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_server.GetClassObject(CLSID_Widget, IID_IWidget, &object), E_NOINTERFACE);

    IClassFactory* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(
        m_server.GetClassObject(CLSID_Widget, IID_IClassFactory, reinterpret_cast<void**>(&first)),
        S_OK);
    ASSERT_EQ(
        m_server.GetClassObject(CLSID_Widget, IID_IUnknown, reinterpret_cast<void**>(&second)),
        S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(first), second);  // one cached factory per class
    first->Release();
    second->Release();
}

TEST_F(Frame, CreateInstanceFailures) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(m_server.GetClassObject(CLSID_Widget, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory)),
              S_OK);
    COuter outer;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IWidget, nullptr), E_POINTER);
    // COM lets an aggregated object be created only with a request for IUnknown, because the outer
    // object needs the inner object's own unknown. Asking for IID_IWidget together with an outer
    // object must therefore fail.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IWidget, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    // The class exists and can be created, but its objects do not answer IClassFactory. The
    // failure thus comes from the interface query, and the pointer is set to 1 again to see it
    // cleared a second time.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    factory->Release();
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);  // the refused object did not survive
    // Still the test's own reference: the refused aggregation left none behind on the outer
    // object.
    EXPECT_EQ(outer.m_refs, 1u);
}

TEST_F(Frame, EachClassAnswersItsOwnInterfaceList) {
    // One row per interface, with the expected answer of each class. ISupportErrorInfo is the row
    // where Widget and Gadget differ; the last three rows are interfaces that belong to the
    // factory, the error record and the sink, which neither object may claim.
    const struct {
        const char* what;
        REFIID iid;
        bool widget;
        bool gadget;
    } cases[] = {
        {"IUnknown", IID_IUnknown, true, true},
        {"IDispatch", IID_IDispatch, true, true},
        {"IWidget", IID_IWidget, true, true},
        {"ISupportErrorInfo", IID_ISupportErrorInfo, true, false},
        {"IConnectionPointContainer", IID_IConnectionPointContainer, true, true},
        {"IClassFactory", IID_IClassFactory, false, false},
        {"IErrorInfo", IID_IErrorInfo, false, false},
        {"event interface", DIID__IWidgetEvents, false, false},
    };
    IWidget* widget = nullptr;
    IWidget* gadget = nullptr;
    ASSERT_EQ(m_server.Create(CLSID_Widget, IID_IWidget, &widget), S_OK);
    ASSERT_EQ(m_server.Create(CLSID_Gadget, IID_IWidget, &gadget), S_OK);
    for (const auto& c : cases) {
        // The class and interface names go into the message, since the line number alone would not
        // tell which row failed.
        EXPECT_EQ(Answers(widget, c.iid), c.widget) << "Widget " << c.what;
        EXPECT_EQ(Answers(gadget, c.iid), c.gadget) << "Gadget " << c.what;
    }
    // One identity whichever interface is asked.
    ISupportErrorInfo* support = nullptr;
    IUnknown* viaWidget = nullptr;
    IUnknown* viaSupport = nullptr;
    ASSERT_EQ(widget->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
              S_OK);
    widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaWidget));
    support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaSupport));
    EXPECT_EQ(viaWidget, viaSupport);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IWidget), S_OK);
    // S_FALSE is a success code, so the two answers are compared exactly; SUCCEEDED would not tell
    // them apart.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    viaWidget->Release();
    viaSupport->Release();
    support->Release();
    widget->Release();
    gadget->Release();
}

TEST_F(Frame, AggregatedObjectDelegatesToItsOuterObject) {
    COuter outer;
    IUnknown* inner = nullptr;
    // The request is for IUnknown, as aggregation demands. The pointer returned is the inner
    // object's own unknown, whose count is separate from that of the outer object.
    ASSERT_EQ(m_server.Create(CLSID_Widget, IID_IUnknown, &inner, &outer), S_OK);
    // From here on COuter can forward queries, so the inner object becomes reachable through the
    // outer one.
    outer.m_inner = inner;
    EXPECT_EQ(outer.m_refs, 1u);  // the inner unknown holds no reference on the outer object

    IWidget* widget = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IWidget, reinterpret_cast<void**>(&widget)), S_OK);
    EXPECT_EQ(outer.m_refs, 2u);  // interfaces handed out count on the outer object
    IUnknown* identity = nullptr;
    // This query travels to the outer object, which answers with itself. Its count goes from 2 to
    // 3 here, back to 2 when identity is released, and to 1 when widget is.
    ASSERT_EQ(widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    identity->Release();
    EXPECT_EQ(widget->Touch(), S_OK);
    widget->Release();
    EXPECT_EQ(outer.m_refs, 1u);

    EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);
    inner->Release();  // the outer object's release of its inner object destroys it
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);
}

TEST_F(Frame, UnloadAnswerFollowsObjectsEnumeratorsAndLocks) {
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);
    IWidget* widget = nullptr;
    ASSERT_EQ(m_server.Create(CLSID_Widget, IID_IWidget, &widget), S_OK);
    EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);

    IConnectionPointContainer* container = nullptr;
    widget->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    IEnumConnectionPoints* points = nullptr;
    // The enumerator becomes the last thing holding the object once container and widget are
    // released below, which is what the next answer depends on.
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    container->Release();
    widget->Release();
    EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);  // the enumerator keeps the object and module
    points->Release();
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);

    IClassFactory* factory = nullptr;
    m_server.GetClassObject(CLSID_Gadget, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // Locks are counted, not a flag: two are taken, so the first unlock further down must still
    // leave the module in use.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The locks outlast the factory reference they were taken through. Unlocking is done through a
    // reference fetched anew.
    factory->Release();
    EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);
    m_server.GetClassObject(CLSID_Gadget, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->LockServer(FALSE);
    EXPECT_EQ(m_server.CanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);
}

TEST_F(Frame, ConnectionPointAcceptsAndDropsSinks) {
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_server.Create(CLSID_Widget, IID_IConnectionPointContainer, &container), S_OK);
    IConnectionPoint* point = nullptr;
    // IWidget is an interface of the widget but not one it sends events through, so there is no
    // connection point for it.
    EXPECT_EQ(container->FindConnectionPoint(IID_IWidget, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(DIID__IWidgetEvents, &point), S_OK);
    IID iid{};
    point->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, DIID__IWidgetEvents);
    IConnectionPointContainer* back = nullptr;
    point->GetConnectionPointContainer(&back);
    // The point leads back to the very pointer it was obtained from, and the reference it hands
    // out has to be released separately.
    EXPECT_EQ(back, container);
    back->Release();

    CSink sink(true);
    CSink stranger(false);
    DWORD cookie = 0;
    // Starts at 7 so that the 0 checked after the refusal can only have been written by Advise.
    DWORD refused = 7;
    // The refusal turns on the event interface: stranger answers IUnknown and IDispatch but not
    // DIID__IWidgetEvents.
    EXPECT_EQ(point->Advise(&stranger, &refused), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused, 0u);
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // One reference is the test's own, the other is held by the connection point for as long as
    // the sink is connected.
    EXPECT_EQ(sink.m_refs, 2u);

    IEnumConnections* connections = nullptr;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    // Two slots for one connected sink: Next fills the first, reports 1 fetched and returns
    // S_FALSE because it delivered fewer than were asked for.
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, cookie);
    // Next hands over a counted reference in pUnk. Without this release the count of 1 expected
    // after Unadvise would come out as 2.
    data[0].pUnk->Release();
    connections->Release();

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.m_refs, 1u);
    // A cookie is good for one Unadvise; the second use finds no connection.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    // Connected again and deliberately left so, to see what the object's destruction does with a
    // sink that was not disconnected.
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    point->Release();
    container->Release();  // the object's end drops the sink still connected
    EXPECT_EQ(sink.m_refs, 1u);
    EXPECT_EQ(m_server.CanUnloadNow(), S_OK);
}

// Gadget does offer the container interface but has no connection points. Looking one up fails and
// clears the pointer, while enumerating succeeds and yields an empty sequence.
TEST_F(Frame, ContainerWithoutPointsFindsNothing) {
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_server.Create(CLSID_Gadget, IID_IConnectionPointContainer, &container), S_OK);
    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(DIID__IWidgetEvents, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* item = nullptr;
    // Starts at 5 so that the 0 below shows Next writes the count even when it delivers nothing.
    ULONG fetched = 5;
    EXPECT_EQ(points->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    points->Release();
    container->Release();
}

// Dispatch through the object: ids from names, calls by id, the type description handed out.
TEST_F(Frame, DispatchByNameAndId) {
    ASSERT_EQ(m_server.RegisterServer(), S_OK);
    IDispatch* widget = nullptr;
    ASSERT_EQ(m_server.Create(CLSID_Widget, IID_IDispatch, &widget), S_OK);
    UINT count = 0;
    EXPECT_EQ(widget->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    // The count is 1, so index 0 is the only valid one and 1 is the first beyond the end.
    EXPECT_EQ(widget->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(widget->GetTypeInfo(0, 0, &info), S_OK);
    // GetTypeAttr fills a structure owned by the caller here, so no release call pairs with it.
    TYPEATTR attr{};
    info->GetTypeAttr(&attr);
    EXPECT_EQ(attr.guid, IID_IWidget);
    info->Release();

    LPOLESTR names[] = {const_cast<LPOLESTR>(u"name")};
    DISPID id = 0;
    // The first argument of GetIDsOfNames is reserved and must be IID_NULL; even the object's own
    // interface id is turned down.
    EXPECT_EQ(widget->GetIDsOfNames(IID_IWidget, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    ASSERT_EQ(widget->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(u"sprocket");
    // A property put passes the new value as a named argument with the id DISPID_PROPERTYPUT,
    // hence one argument and one name in the structure below.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    EXPECT_EQ(widget->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
              S_OK);
    // Frees the string and leaves the variant empty, so it can receive the result of the next
    // call.
    VariantClear(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(widget->Invoke(8, IID_NULL, 0, DISPATCH_METHOD, &none, &value, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(V_VT(&value), VT_DISPATCH);  // Clone: a new object of the same class
    VARIANT name;
    VariantInit(&name);
    // The name is read from the clone, not from widget, so "sprocket" shows that cloning carried
    // the property over.
    ASSERT_EQ(V_DISPATCH(&value)->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name,
                                         nullptr, nullptr),
              S_OK);
    EXPECT_EQ(corvelin::BstrToNarrow(V_BSTR(&name)), "sprocket");
    VariantClear(&name);
    // The variant owns the clone's reference, so clearing it releases the clone.
    VariantClear(&value);
    widget->Release();
}

TEST_F(Frame, FailuresReachTheErrorRecordWithTheRegisteredSource) {
    IWidget* widget = nullptr;
    ASSERT_EQ(m_server.Create(CLSID_Widget, IID_IWidget, &widget), S_OK);
    // The caller of Fail keeps ownership of the string, so it is freed here once the call is back.
    auto failWith = [&](const char* text) {
        BSTR arg = corvelin::ToBstr(text);
        HRESULT hr = widget->Fail(arg);
        SysFreeString(arg);
        return hr;
    };
    // Results come back through reference parameters because ASSERT_EQ returns without a value and
    // so needs a void function. If it fails it leaves just this lambda, not the test.
    auto record = [](std::string& source, std::string& description) {
        IErrorInfo* info = nullptr;
        // GetErrorInfo takes the record off the thread, so each failure can be read once and the
        // next one starts with none pending.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        GUID guid{};
        BSTR text = nullptr;
        info->GetGUID(&guid);
        EXPECT_EQ(guid, GUID_NULL);
        info->GetSource(&text);
        source = corvelin::BstrToNarrow(text);
        SysFreeString(text);
        info->GetDescription(&text);
        description = corvelin::BstrToNarrow(text);
        SysFreeString(text);
        info->Release();
    };
    std::string source, description;
    // Unregistered: no ProgID to name as the source.
    EXPECT_EQ(failWith("Connect failed! "), DISP_E_EXCEPTION);
    record(source, description);
    EXPECT_EQ(source, "");
    EXPECT_EQ(description, "Connect failed! ");

    // The widget is the one created before registration, yet its next failure names a source. The
    // ProgID is thus not fixed when the object is created.
    ASSERT_EQ(m_server.RegisterServer(), S_OK);
    EXPECT_EQ(failWith("SendMessage failed.\n550 no"), DISP_E_EXCEPTION);
    record(source, description);
    EXPECT_EQ(source, "CorvelinTest.Widget.1");
    EXPECT_EQ(description, "SendMessage failed.\n550 no");

    // Through IDispatch the same record fills EXCEPINFO.
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(u"by name");
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXCEPINFO exception{};
    EXPECT_EQ(
        widget->Invoke(6, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_EQ(corvelin::BstrToNarrow(exception.bstrSource), "CorvelinTest.Widget.1");
    EXPECT_EQ(corvelin::BstrToNarrow(exception.bstrDescription), "by name");
    EXPECT_EQ(exception.scode, DISP_E_EXCEPTION);
    // The caller of Invoke owns the strings placed in EXCEPINFO and has to free them.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    VariantClear(&arg);
    // Leaves no error record on the thread for whatever test runs next.
    SetErrorInfo(0, nullptr);
    widget->Release();
}

}  // namespace
