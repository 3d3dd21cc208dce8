/*
 * Tests calling an object's members by number, through tables that tie each id to a C++ member. A
 * base control, a class derived from it and a container's sink supply the tables. Calls go in as
 * Variants or as plain C++ arguments, are converted to the member's parameter types, and come back
 * as a status, a result and written outs. Events take the same way in the other direction: the
 * control fires an id, and the sink's table picks the handler, which gets the control id first.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/dispatch.h"

using namespace orv::com;

namespace {

// A small base in the manner of the component base class, and a derived class
// that replaces id 227 and adds members of its own.
class BaseCtrl : public Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()
public:
    std::int32_t getCompWidth() { return width; }
    void setCompWidth(std::int32_t w) { width = w; }
    std::string getCaption() { return caption; }
    // Serves ids 210 and 211 alike, so both properties read and write the same string.
    void setCaption(const std::string& c) {
        caption = c;
        modified = true;
    }
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pin, const std::string& text, std::int32_t value,
                             std::int32_t type) {
        // The prefix tells which class's member ran, and the list shows that each argument reached
        // its own parameter.
        lastCall = "base:" + std::to_string(sender) + "," + std::to_string(pin) + "," + text + "," +
                   std::to_string(value) + "," + std::to_string(type);
        return 0;
    }
    std::int32_t GetMethodsDisp() { return 0; }
    std::int32_t RefreshData2(std::int32_t, std::int32_t, const std::string&, IntPtr data, std::int32_t count,
                              std::int32_t) {
        // The array travels as an integer wide enough for an address and is turned back here. The
        // caller keeps the memory and must give a count that stays within it.
        const float* p = fromIntPtr<const float>(data);
        arraySum = 0;
        for (int i = 0; i < count; ++i) arraySum += p[i];
        return 0;
    }
    // Runs when id 232 is put. That property is bound to the field queue itself and has no setter
    // that could set the flag.
    void markModified() { modified = true; }

    std::int32_t width = 0;
    std::string caption;
    std::int32_t queue = 20;
    bool modified = false;
    std::string lastCall;
    float arraySum = 0;
};

// The entries give no parameter types, yet the catalogue test reads them back as the C++
// signatures have them. Changing a member's signature therefore changes what its callers have to
// pass.
ORV_BEGIN_DISPATCH_MAP(BaseCtrl, Dispatch)
    ORV_DISP_PROPERTY_EX(206, "CompWidth", getCompWidth, setCompWidth)
    ORV_DISP_PROPERTY_EX(210, "Caption", getCaption, setCaption)
    ORV_DISP_PROPERTY_EX_NAMED(211, "Serial number", "Ser_number", getCaption, setCaption)
    ORV_DISP_METHOD(225, "GetMethodsDisp", GetMethodsDisp, "Список методов")
    ORV_DISP_METHOD(227, "RefreshData", RefreshData)
    ORV_DISP_PROPERTY_NOTIFY(232, "queue", queue, markModified)
    ORV_DISP_METHOD(244, "RefreshData2", RefreshData2)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(BaseCtrl, Dispatch)
    ORV_EVENT(103, "defineView", VT_BYREF | VT_I4)
    ORV_EVENT(108, "PositionChanged", VT_I4, VT_I4, VT_I4, VT_I4, VT_I4)
ORV_END_EVENT_MAP()

class DerivedCtrl : public BaseCtrl {
    ORV_DECLARE_DISPATCH_MAP()
public:
    // Takes the place of the base member through its id, 227, in the map below. The base's
    // RefreshData is not virtual and keeps its own name, so C++ overriding plays no part.
    std::int32_t RefreshDataOwn(std::int32_t sender, std::int32_t pin, const std::string& text, std::int32_t value,
                                std::int32_t type) {
        lastCall = "derived:" + std::to_string(sender) + "," + std::to_string(pin) + "," + text + "," +
                   std::to_string(value) + "," + std::to_string(type);
        return 1;
    }
    float Scale(float v, double k) { return static_cast<float>(v * k); }
    // Has an out of each of four kinds, integer, float, text and boolean, so one call covers the
    // way back for all of them.
    void Measure(std::int32_t in, std::int32_t* out, float* level, std::string* text, VariantBool* ok) {
        *out = in * 2;
        *level = 0.5f;
        *text = "done";
        *ok = VariantBool::True;
    }
    // The exception must not leave invoke: the caller gets DISP_E_EXCEPTION instead.
    std::int32_t Fail() { throw std::runtime_error("inside the member"); }
    void AboutBox() { ++aboutShown; }
    int aboutShown = 0;
};

// The second name is the class whose map answers ids that are not listed here. That is how 206 and
// 225 reach BaseCtrl through a DerivedCtrl, while 227 is found here first.
ORV_BEGIN_DISPATCH_MAP(DerivedCtrl, BaseCtrl)
    ORV_DISP_METHOD(DISPID_ABOUTBOX, "AboutBox", AboutBox)
    ORV_DISP_METHOD(1, "Scale", Scale)
    ORV_DISP_METHOD(2, "Measure", Measure)
    ORV_DISP_METHOD(3, "Fail", Fail)
    ORV_DISP_METHOD(227, "RefreshData", RefreshDataOwn)
ORV_END_DISPATCH_MAP()

}  // namespace

TEST(Dispatch, InvokeTableOverBaseAndDerivedMembers) {
    Ref<DerivedCtrl> c = makeRef<DerivedCtrl>();
    struct Case {
        const char* what;
        DispId id;
        std::uint16_t kind;
        std::vector<Variant> args;
        HRESULT expect;
        Variant result;
    };
    // The order of the rows matters, because they share one object and each get reads what the put
    // before it stored. An unsigned 0xFFFFFFFF put into the signed width keeps its 32 bits and
    // reads back as -1, whereas 2 to the power 40 has no 32-bit form and is refused as an
    // overflow.
    const Case cases[] = {
        {"base property put", 206, DISPATCH_PROPERTYPUT, {Variant(120)}, S_OK, Variant()},
        {"base property get", 206, DISPATCH_PROPERTYGET, {}, S_OK, Variant(120)},
        {"base put with UI4 for I4", 206, DISPATCH_PROPERTYPUT, {Variant(std::uint32_t(0xFFFFFFFF))}, S_OK, Variant()},
        {"reads back bit for bit", 206, DISPATCH_PROPERTYGET, {}, S_OK, Variant(-1)},
        {"base method", 225, DISPATCH_METHOD, {}, S_OK, Variant(0)},
        {"derived replaces 227", 227, DISPATCH_METHOD,
         {Variant(7), Variant(std::uint32_t(2)), Variant("x"), Variant(5), Variant(0)}, S_OK, Variant(1)},
        {"R8 passed for R4", 1, DISPATCH_METHOD, {Variant(2.5), Variant(2.0)}, S_OK, Variant(5.0f)},
        {"I4 passed for R4", 1, DISPATCH_METHOD, {Variant(3), Variant(2.0f)}, S_OK, Variant(6.0f)},
        {"about box", DISPID_ABOUTBOX, DISPATCH_METHOD, {}, S_OK, Variant()},
        {"unknown id", 224, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, Variant()},
        {"unknown id 214", 214, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND, Variant()},
        {"put on a method", 225, DISPATCH_PROPERTYPUT, {Variant(1)}, DISP_E_MEMBERNOTFOUND, Variant()},
        {"too few arguments", 227, DISPATCH_METHOD, {Variant(1)}, DISP_E_BADPARAMCOUNT, Variant()},
        {"text for an integer", 1, DISPATCH_METHOD, {Variant("a"), Variant(1.0)}, DISP_E_TYPEMISMATCH, Variant()},
        {"I8 too large for I4", 206, DISPATCH_PROPERTYPUT, {Variant(std::int64_t(1) << 40)}, DISP_E_OVERFLOW, Variant()},
        {"member that throws", 3, DISPATCH_METHOD, {}, DISP_E_EXCEPTION, Variant()},
    };
    for (const auto& k : cases) {
        // A new Variant for each row, so a result left from an earlier one cannot pass for this
        // row's.
        Variant r;
        EXPECT_EQ(c->invoke(k.id, k.kind, k.args, &r), k.expect) << k.what;
        if (k.expect == S_OK) {
            EXPECT_EQ(r, k.result) << k.what << " got " << r.toDebugString();
        }
    }
    // Still the text of the one complete call to 227. The later row with too few arguments would
    // have changed it if the member had run.
    EXPECT_EQ(c->lastCall, "derived:7,2,x,5,0");
    EXPECT_EQ(c->aboutShown, 1);
}

TEST(Dispatch, ArgumentErrorNamesTheArgument) {
    Ref<DerivedCtrl> c = makeRef<DerivedCtrl>();
    // The third parameter of 227 is text, and the number 3 is not turned into text for it.
    Variant args[] = {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)};
    unsigned bad = 99;
    EXPECT_EQ(c->invoke(227, DISPATCH_METHOD, args, nullptr, &bad), DISP_E_TYPEMISMATCH);
    // Arguments are counted from zero in the order they are passed, so the third one is 2. The 99
    // set before the call shows that the index was really written.
    EXPECT_EQ(bad, 2u);
    // Arguments are checked before the member is entered, so a refused call has no effect.
    EXPECT_EQ(c->lastCall, "");
}

TEST(Dispatch, BaseRefreshDataAnswersWhenNotReplaced) {
    Ref<BaseCtrl> b = makeRef<BaseCtrl>();
    Variant r;
    // callMethod takes plain C++ values and packs them itself. On a BaseCtrl, id 227 reaches the
    // base member, whose result is 0 and not the derived 1.
    EXPECT_EQ(b->callMethod(227, &r, 1, 2, "t", 3, 4), S_OK);
    EXPECT_EQ(r, Variant(0));
    EXPECT_EQ(b->lastCall, "base:1,2,t,3,4");
}

TEST(Dispatch, ByRefOutsAreWrittenBackWhateverTheirDeclaredType) {
    Ref<DerivedCtrl> c = makeRef<DerivedCtrl>();
    // The starting values all differ from what Measure writes, so a skipped write-back shows up.
    // The input 21 is doubled to 42.
    std::int32_t out = -5;
    float level = 0;
    std::string text = "old";
    VariantBool ok = VariantBool::False;
    EXPECT_EQ(c->callMethod(2, nullptr, 21, &out, &level, &text, &ok), S_OK);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(level, 0.5f);
    EXPECT_EQ(text, "done");
    // True is stored as -1, with all bits set, and not as 1.
    EXPECT_EQ(static_cast<int>(ok), -1);

    // Outs of neighbouring kinds are converted and written back in their own kind.
    std::uint32_t outU = 0;
    double levelD = 0;
    Variant textV, okV;
    // Measure declares int, float, string and boolean outs, but the slots here are an unsigned, a
    // double and two empty Variants. Doubling 4 gives 8, which must arrive as an unsigned 8, and
    // the empty Variants take on the kind of the value written.
    Variant args[] = {Variant(4), Variant::ref(&outU), Variant::ref(&levelD), Variant::ref(&textV), Variant::ref(&okV)};
    EXPECT_EQ(c->invoke(2, DISPATCH_METHOD, args), S_OK);
    EXPECT_EQ(outU, 8u);
    EXPECT_EQ(levelD, 0.5);
    EXPECT_EQ(textV, Variant("done"));
    EXPECT_EQ(okV, Variant(true));

    // A by-value argument where an out is declared is refused.
    Variant byValue[] = {Variant(4), Variant(0), Variant(0.0f), Variant(""), Variant(false)};
    // Each value already has the right basic type, so the missing reference is the only ground for
    // refusal.
    EXPECT_EQ(c->invoke(2, DISPATCH_METHOD, byValue), DISP_E_TYPEMISMATCH);
}

TEST(Dispatch, PointerSizedValuesKeepTheWholeAddress) {
    Ref<BaseCtrl> b = makeRef<BaseCtrl>();
    static float data[3] = {1.f, 2.f, 3.5f};
    EXPECT_EQ(b->callMethod(244, nullptr, 1, 1, "", toIntPtr(data), 3, 101), S_OK);
    // 1 + 2 + 3.5 is 6.5, which a float holds exactly, so comparing for equality is sound.
    EXPECT_EQ(b->arraySum, 6.5f);
    // An address never shrinks into a 32-bit argument.
    Variant big(toIntPtr(reinterpret_cast<void*>(std::uintptr_t(0x7fff12345678))));
    Variant narrowed;
    // The address needs 47 bits. The conversion reports an overflow and does not cut it down to
    // 0x12345678.
    EXPECT_EQ(big.convertTo(VT_I4, narrowed), DISP_E_OVERFLOW);
}

TEST(Dispatch, PropertyNotifyAndSetterRun) {
    Ref<BaseCtrl> b = makeRef<BaseCtrl>();
    // An unsigned value is accepted for the signed field here too, and the put must also run
    // markModified.
    EXPECT_EQ(b->putProperty(232, Variant(std::uint32_t(7))), S_OK);
    EXPECT_EQ(b->queue, 7);
    EXPECT_TRUE(b->modified);
    EXPECT_EQ(b->putProperty(210, Variant("Сумматор 1")), S_OK);
    Variant cap;
    EXPECT_EQ(b->getProperty(210, cap), S_OK);
    EXPECT_EQ(cap, Variant("Сумматор 1"));
}

TEST(Dispatch, NamesAndCatalogueComeFromTheTables) {
    Ref<DerivedCtrl> c = makeRef<DerivedCtrl>();
    // Names are matched without regard to case, here and for "ser_number" below.
    EXPECT_EQ(c->idOfName("refreshdata"), 227);
    EXPECT_EQ(c->idOfName("CompWidth"), 206);
    EXPECT_EQ(c->idOfName("Nothing"), DISPID_UNKNOWN);
    // A member its type library names otherwise answers both names, and the
    // catalogue (what the host lists and a project file is written from) gives
    // the library's.
    EXPECT_EQ(c->idOfName("Serial number"), 211);
    EXPECT_EQ(c->idOfName("ser_number"), 211);

    const auto members = c->members();
    // Both maps have an entry for 227, but the catalogue may list the id only once.
    int seen227 = 0;
    for (const auto& m : members) {
        if (m.id == 227) {
            ++seen227;
            EXPECT_EQ(m.kind, MemberKind::Method);
            EXPECT_EQ(m.type, VT_I4);
            EXPECT_EQ(m.params, (std::vector<VarType>{VT_I4, VT_I4, VT_BSTR, VT_I4, VT_I4}));
        }
        // A member that returns nothing is listed as VT_VOID, and each pointer parameter as its
        // value type with the VT_BYREF flag.
        if (m.id == 2) {
            EXPECT_EQ(m.type, VT_VOID);
            EXPECT_EQ(m.params, (std::vector<VarType>{VT_I4, VT_BYREF | VT_I4, VT_BYREF | VT_R4, VT_BYREF | VT_BSTR,
                                                      VT_BYREF | VT_BOOL}));
        }
        if (m.id == 206) {
            EXPECT_EQ(m.kind, MemberKind::Property);
            EXPECT_TRUE(m.readable && m.writable);
        }
        if (m.id == 244) {
            // The array's address keeps its pointer-sized type in the catalogue, so a host can
            // tell it from a 32-bit number.
            EXPECT_EQ(m.params[3], VT_INT_PTR);
        }
        // The documentation string travels with its entry; none gives an empty one.
        if (m.id == 225) EXPECT_EQ(m.doc, "Список методов");
        if (m.id == 206) EXPECT_EQ(m.doc, "");
        if (m.id == 211) EXPECT_EQ(m.name, "Ser_number");
    }
    EXPECT_EQ(seen227, 1);
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members.front().id, DISPID_ABOUTBOX);

    const auto events = c->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "defineView");
    EXPECT_EQ(events[0].params, std::vector<VarType>{VT_BYREF | VT_I4});
    // Only the event's own five parameters are listed. The control id, which a sink receives in
    // front of them, is not part of the declaration.
    EXPECT_EQ(events[1].params.size(), 5u);
}

namespace {

// A container's sink: handlers take the control id before the event's parameters.
class PageSink : public Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    void defineView(std::int32_t controlId, std::int32_t* view) {
        lastControl = controlId;
        *view = 1;
    }
    void PositionChanged(std::int32_t controlId, std::int32_t ident, std::int32_t left, std::int32_t top,
                         std::int32_t w, std::int32_t h) {
        lastControl = controlId;
        position = {ident, left, top, w, h};
    }
    // Stores a plain pointer and takes no reference here, so the test has to keep the object alive
    // while it is handed over.
    void GetOrvIDispatch(std::int32_t controlId, std::int32_t, Dispatch** peer, std::string* caption) {
        lastControl = controlId;
        *peer = answer;
        *caption = "Peer";
    }
    std::int32_t lastControl = 0;
    std::vector<std::int32_t> position;
    Dispatch* answer = nullptr;
};

// The ids must be those of the events, as the id alone links the two. 109 has no entry in
// BaseCtrl's event map and still reaches its handler, so firing does not depend on that map.
ORV_BEGIN_DISPATCH_MAP(PageSink, Dispatch)
    ORV_DISP_METHOD(103, "defineView", defineView)
    ORV_DISP_METHOD(108, "PositionChanged", PositionChanged)
    ORV_DISP_METHOD(109, "GetOrvIDispatch", GetOrvIDispatch)
ORV_END_DISPATCH_MAP()

}  // namespace

TEST(Events, SinkReceivesTheControlIdFirst) {
    Ref<PageSink> sink = makeRef<PageSink>();
    Ref<BaseCtrl> ctrl = makeRef<BaseCtrl>();
    // 34005 is the number under which the sink knows this control, and it comes back as the first
    // argument of each handler.
    ctrl->advise(sink.get(), 34005);

    std::int32_t view = 0;
    EXPECT_EQ(ctrl->fire(103, &view), S_OK);
    EXPECT_EQ(view, 1);
    EXPECT_EQ(sink->lastControl, 34005);

    EXPECT_EQ(ctrl->fire(108, 9, 10, 20, 30, 40), S_OK);
    // Five arguments were fired and the handler took six, so the control id was put in front
    // without shifting the others.
    EXPECT_EQ(sink->position, (std::vector<std::int32_t>{9, 10, 20, 30, 40}));

    Ref<BaseCtrl> peer = makeRef<BaseCtrl>();
    sink->answer = peer.get();
    Dispatch* got = nullptr;
    std::string caption;
    EXPECT_EQ(ctrl->fire(109, 77, &got, &caption), S_OK);
    EXPECT_EQ(got, peer.get());
    EXPECT_EQ(caption, "Peer");
    // The temporary takes over that reference and drops it at the end of the statement, leaving
    // the peer with the single one held above. Without this the count below would be 2.
    Ref<Dispatch>::adopt(got);  // the out slot carries a reference
    EXPECT_EQ(peer->refCount(), 1u);
}

TEST(Events, UnsunkEventKeepsItsOuts) {
    Ref<BaseCtrl> ctrl = makeRef<BaseCtrl>();
    std::int32_t view = 0;
    // S_FALSE counts as a success, so a control without a container does not see an error. It has
    // to look at the out's starting value or at the code itself.
    EXPECT_EQ(ctrl->fire(103, &view), S_FALSE);  // no sink at all
    EXPECT_EQ(view, 0);

    Ref<PageSink> sink = makeRef<PageSink>();
    ctrl->advise(sink.get(), 34000);
    std::int32_t out = 17;
    EXPECT_EQ(ctrl->fire(120, &out), DISP_E_MEMBERNOTFOUND);  // the sink does not answer 120
    EXPECT_EQ(out, 17);
    // Zero is the field's starting value, so no handler ran for the unanswered event.
    EXPECT_EQ(sink->lastControl, 0);
}
