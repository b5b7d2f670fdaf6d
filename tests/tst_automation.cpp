// The automation layer: holders own exactly one reference each and give it
// back when replaced or destroyed, last holder first; variants carry owned
// or borrowed objects; errors read as the user is to see them; objects are
// created by program identifier from the class registry.

#include "platform/Automation.h"

#include <QtTest>
#include <memory>
#include <stdexcept>

using namespace automation;

namespace
{

// Writes every AddRef and Release into a shared log and notices a release
// of a reference it never gave out. The test owns the object; it is never
// deleted by a release.
class RecordingDispatch : public IDispatch
{
public:
    // The log is borrowed, not owned, so it must outlive the object; each test declares it before
    // the objects that write to it.
    RecordingDispatch(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    ~RecordingDispatch() override = default;

    unsigned long AddRef() override
    {
        m_log->append(QStringLiteral("AddRef ") + m_name);
        // Starts from 1, so an object that has only its creator's reference reads 0 once a holder
        // gives that reference back.
        return ++references;
    }
    unsigned long Release() override
    {
        m_log->append(QStringLiteral("Release ") + m_name);
        // A release with no reference left is flagged instead of wrapping the unsigned count below
        // zero, so tests can check overReleased.
        if (references == 0) {
            overReleased = true;
            return 0;
        }
        return --references;
    }
    Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) override
    {
        // The call is recorded before any throw, so failed invokes are counted too.
        calls.append({dispid, kind, int(args.size())});
        if (throwOnInvoke)
            throw AutomationError(0x800A03ECu);
        if (result) {
            // dispatchOwned takes over an existing reference, so one is added here; otherwise the
            // caller's later release would take the parent's share.
            result->AddRef(); // a new reference for the caller
            return Variant::dispatchOwned(result);
        }
        return Variant();
    }

    struct CallRecord {
        long dispid;
        InvokeKind kind;
        int argumentCount;
    };
    QList<CallRecord> calls;
    RecordingDispatch *result = nullptr; // what Invoke hands back
    bool throwOnInvoke = false;
    unsigned long references = 1; // the creator's
    bool overReleased = false;

private:
    QString m_name;
    QStringList *m_log;
};

// The holders a client keeps, declared in the order the chart export keeps
// them; destroyed, they give their references back from the last to the first.
struct Holders {
    // Members are destroyed in reverse order, so range is given back first and app last.
    DispatchDriver app, book, sheet, chart, charts, spare, books, sheets, range;
};

} // namespace

class TestAutomation : public QObject
{
    Q_OBJECT

private slots:
    // AttachDispatch logs no AddRef here, which shows it takes over the creator's reference; each
    // object therefore goes from 1 to 0 and never below.
    void holdersReleaseOnReplaceAndLastToFirst()
    {
        QStringList log;
        RecordingDispatch app(QStringLiteral("app"), &log), book(QStringLiteral("book"), &log),
            range(QStringLiteral("range"), &log), newApp(QStringLiteral("newApp"), &log);
        {
            Holders holders;
            holders.app.AttachDispatch(&app);
            holders.book.AttachDispatch(&book);
            holders.range.AttachDispatch(&range);
            // A new object for a holder gives the old one back first.
            holders.app.AttachDispatch(&newApp);
            QCOMPARE(log, QStringList{QStringLiteral("Release app")});
            QCOMPARE(holders.app.GetDispatch(), &newApp);
            log.clear();
        }
        QCOMPARE(log, (QStringList{QStringLiteral("Release range"), QStringLiteral("Release book"),
                                   QStringLiteral("Release newApp")}));
        for (const RecordingDispatch *object : {&app, &book, &range, &newApp}) {
            QCOMPARE(object->references, 0ul);
            QVERIFY(!object->overReleased);
        }
    }

    // Attaching with false borrows the object: releasing it logs nothing. DetachDispatch hands the
    // reference out without a Release, so both objects keep their creator's reference.
    void holderReleasesOnlyWhatItOwns()
    {
        QStringList log;
        RecordingDispatch borrowed(QStringLiteral("borrowed"), &log),
            detached(QStringLiteral("detached"), &log);
        {
            DispatchDriver holder;
            holder.AttachDispatch(&borrowed, false);
            holder.ReleaseDispatch();
            QVERIFY(holder.isEmpty());
            holder.ReleaseDispatch(); // again: nothing left to give back
            holder.AttachDispatch(&detached);
            IDispatch *handed = holder.DetachDispatch();
            QCOMPARE(handed, &detached);
            QVERIFY(holder.isEmpty());
        }
        QVERIFY(log.isEmpty());
        QCOMPARE(borrowed.references, 1ul);
        QCOMPARE(detached.references, 1ul);
    }

    // Every call on an empty holder returns null or an empty variant instead of throwing, and
    // nothing gets attached.
    void emptyHolderDoesNothing()
    {
        DispatchDriver holder;
        QCOMPARE(holder.GetObjectProperty(0x23C), nullptr);
        QCOMPARE(holder.InvokeObject(0x2AA, DISPATCH_METHOD, {Variant::text(QStringLiteral("x"))}),
                 nullptr);
        holder.SetProperty(0x22E, Variant::boolean(true));
        holder.InvokeVoid(0xC4, DISPATCH_METHOD, {});
        QCOMPARE(holder.InvokeHelper(0x12A, DISPATCH_PROPERTYGET).type(), VT_EMPTY);
        QVERIFY(holder.isEmpty());
    }

    // The parent is borrowed, so it keeps 1 at the end. Each Invoke adds a reference to the child:
    // GetObjectProperty passes it to childHolder (1 to 2), and the void call and the property put
    // give theirs back, so the count stays 2 until childHolder goes.
    void invokedObjectsBelongToTheCaller()
    {
        QStringList log;
        RecordingDispatch parent(QStringLiteral("parent"), &log),
            child(QStringLiteral("child"), &log);
        parent.result = &child;
        {
            DispatchDriver parentHolder(&parent, false);
            DispatchDriver childHolder;
            childHolder.AttachDispatch(parentHolder.GetObjectProperty(0x23C));
            QCOMPARE(child.references, 2ul);
            // A result nobody asked to keep is given back at once.
            parentHolder.InvokeVoid(0xB5, DISPATCH_METHOD, {});
            QCOMPARE(child.references, 2ul);
            parentHolder.SetProperty(0x22E, Variant::boolean(true));
            QCOMPARE(child.references, 2ul);
            // The three calls are the get, the void method at index 1, and the put, which carries
            // the new value as its one argument.
            QCOMPARE(parent.calls.size(), 3);
            QCOMPARE(parent.calls[0].kind, DISPATCH_PROPERTYGET);
            QCOMPARE(parent.calls[2].kind, DISPATCH_PROPERTYPUT);
            QCOMPARE(parent.calls[2].argumentCount, 1);
        }
        QCOMPARE(child.references, 1ul);
        QCOMPARE(parent.references, 1ul);
        QVERIFY(!child.overReleased);
    }

    // The error from Invoke reaches the caller unchanged, and the holder still owns its reference
    // afterwards.
    void failedInvokeKeepsTheHolder()
    {
        QStringList log;
        RecordingDispatch object(QStringLiteral("object"), &log);
        object.throwOnInvoke = true;
        DispatchDriver holder;
        holder.AttachDispatch(&object);
        try {
            (void)holder.GetObjectProperty(0xC5);
            QFAIL("no error raised");
        } catch (const AutomationError &error) {
            QCOMPARE(error.code(), 0x800A03ECu);
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Automation error 0x800A03EC"));
        }
        QCOMPARE(holder.GetDispatch(), &object);
        holder.ReleaseDispatch();
        // The single reference from AttachDispatch is given back once, taking the count from 1 to
        // 0.
        QCOMPARE(object.references, 0ul);
    }

    // Copying a borrowed variant neither adds nor gives back a reference, so the log stays empty.
    void variantsOwnOrBorrow()
    {
        QStringList log;
        RecordingDispatch object(QStringLiteral("object"), &log);
        {
            const Variant borrowed = Variant::dispatchBorrowed(&object);
            const Variant copy = borrowed;
            QCOMPARE(copy.toDispatch(), &object);
            QVERIFY(!copy.ownsDispatch());
        }
        QVERIFY(log.isEmpty());

        // Count 1 to 2; dispatchOwned takes over this reference without adding one.
        object.AddRef(); // the reference the owned variant takes over
        log.clear();
        {
            Variant owned = Variant::dispatchOwned(&object);
            Variant copy = owned; // a reference of its own
            // The copy adds a reference (2 to 3); the move that follows only transfers it.
            QCOMPARE(object.references, 3ul);
            Variant moved = std::move(copy);
            QCOMPARE(object.references, 3ul);
            // Detaching hands the reference to the caller without a Release and leaves the variant
            // empty. kept->Release() brings 3 to 2, and owned going out of scope brings 2 to 1.
            IDispatch *kept = moved.detachDispatch();
            QCOMPARE(kept, &object);
            QCOMPARE(moved.type(), VT_EMPTY);
            kept->Release();
        }
        QCOMPARE(object.references, 1ul);
        QVERIFY(!object.overReleased);

        QCOMPARE(Variant::i2(-2).toI2(), int16_t(-2));
        QCOMPARE(Variant::text(QStringLiteral("B59")).toText(), QStringLiteral("B59"));
        // An omitted argument is an error variant carrying DISP_E_PARAMNOTFOUND; isOmitted
        // recognises that pairing.
        const Variant omitted = Variant::optional();
        QCOMPARE(omitted.type(), VT_ERROR);
        QCOMPARE(omitted.errorCode(), DISP_E_PARAMNOTFOUND);
        QCOMPARE(DISP_E_PARAMNOTFOUND, 0x80020004u);
        QVERIFY(omitted.isOmitted());
    }

    // A given description is used word for word. Without one, a code the system can describe gets
    // the system text, and any other code is printed as eight uppercase hex digits, e.g. 0x1F
    // becomes 0x0000001F.
    void errorTexts_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::newRow("description given")
            << uint(DISP_E_EXCEPTION) << QStringLiteral("'x.csv' could not be found.")
            << QStringLiteral("'x.csv' could not be found.");
        QTest::newRow("code the system knows")
            << uint(DISP_E_TYPEMISMATCH) << QString() << QStringLiteral("Type mismatch.");
        QTest::newRow("code without words")
            << 0x800A03ECu << QString() << QStringLiteral("Automation error 0x800A03EC");
        QTest::newRow("small code")
            << 0x1Fu << QString() << QStringLiteral("Automation error 0x0000001F");
    }
    void errorTexts()
    {
        QFETCH(uint, code);
        QFETCH(QString, description);
        QFETCH(QString, text);
        // text() and what() must agree, so either can be shown to the user.
        const AutomationError error(code, description);
        QCOMPARE(error.text(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
        QCOMPARE(error.code(), code);
    }

    void classRegistryCreatesByProgId()
    {
        QStringList log;
        RecordingDispatch made(QStringLiteral("made"), &log), old(QStringLiteral("old"), &log);
        // The factory adds a reference before returning, so the holder that creates through it
        // owns one of its own (made goes 1 to 2).
        QVERIFY(registerClass(QStringLiteral("Test.Made"), [&made]() -> IDispatch * {
            made.AddRef();
            return &made;
        }));
        QVERIFY(registerClass(QStringLiteral("Test.Broken"),
                              []() -> IDispatch * { throw std::runtime_error("no server"); }));
        // Registration is refused for an empty program identifier and for an empty factory.
        QVERIFY(!registerClass(QString(), [] { return nullptr; }));
        QVERIFY(!registerClass(QStringLiteral("Test.Empty"), ClassFactory()));

        DispatchDriver holder;
        holder.AttachDispatch(&old);
        // The old object is given back before the lookup, so a failed creation still leaves the
        // holder empty.
        QVERIFY(!holder.CreateDispatch(QStringLiteral("No.Such.Class")));
        QVERIFY(holder.isEmpty());
        QCOMPARE(old.references, 0ul); // given back even though creation failed
        QCOMPARE(createObject(QStringLiteral("No.Such.Class")), nullptr);
        // A throwing factory makes CreateDispatch return false; the exception does not reach the
        // caller.
        QVERIFY(!holder.CreateDispatch(QStringLiteral("Test.Broken")));

        QVERIFY(holder.CreateDispatch(QStringLiteral("test.made"))); // case does not matter
        QCOMPARE(holder.GetDispatch(), &made);
        QCOMPARE(made.references, 2ul);
        holder.ReleaseDispatch();
        QCOMPARE(made.references, 1ul);

        // The registry outlives this test, so its entries are removed, and creating by a removed
        // identifier fails.
        QVERIFY(unregisterClass(QStringLiteral("Test.Made")));
        QVERIFY(unregisterClass(QStringLiteral("Test.Broken")));
        QVERIFY(!isClassRegistered(QStringLiteral("Test.Made")));
        QVERIFY(!holder.CreateDispatch(QStringLiteral("Test.Made")));
    }

    void dispatchObjectDeletesItselfAtTheLastRelease()
    {
        // Unlike RecordingDispatch, a DispatchObject deletes itself at its last release; the
        // destructor sets the flag so the test can see it.
        struct Counted : DispatchObject {
            explicit Counted(bool *gone) : m_gone(gone) {}
            ~Counted() override { *m_gone = true; }
            Variant Invoke(long, InvokeKind, const std::vector<Variant> &) override { return {}; }
            bool *m_gone;
        };
        bool gone = false;
        auto *object = new Counted(&gone);
        {
            // first takes over the reference from construction; the AddRef below gives second one
            // of its own. Only when both holders give theirs back is the object deleted.
            DispatchDriver first(object);
            DispatchDriver second;
            object->AddRef();
            second.AttachDispatch(object);
        }
        QVERIFY(gone);
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
