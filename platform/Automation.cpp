/*
 * Implements the automation layer: variants that copy, move and clear object references according
 * to their owned flag, a self-deleting reference count, errors with system wording, a holder that
 * invokes members on one object, and a process-wide registry of factories keyed by program
 * identifier. A call goes from DispatchDriver::InvokeHelper to the held object's Invoke; objects
 * in results come back as owned variants, and InvokeObject detaches them so the caller holds the
 * reference. createObject looks the identifier up in the registry and returns the factory's
 * object, which CreateDispatch attaches as owned. The registry is a function-local static built on
 * first use.
 */
#include "platform/Automation.h"

#include <QHash>
#include <new>
#include <utility>

namespace automation
{

// ---- Variant ---------------------------------------------------------------

Variant::Variant(const Variant &other)
    : m_type(other.m_type), m_i2(other.m_i2), m_bool(other.m_bool), m_owned(other.m_owned),
      m_error(other.m_error), m_text(other.m_text), m_dispatch(other.m_dispatch)
{
    // A copy of an owned object takes its own reference, so each variant's destructor gives back
    // exactly one; a borrowed object is copied as a bare pointer.
    if (m_owned && m_dispatch)
        m_dispatch->AddRef();
}

Variant::Variant(Variant &&other) noexcept
    : m_type(other.m_type), m_i2(other.m_i2), m_bool(other.m_bool), m_owned(other.m_owned),
      m_error(other.m_error), m_text(std::move(other.m_text)), m_dispatch(other.m_dispatch)
{
    // The source is left empty and not owning, so its destructor releases nothing that this
    // variant now holds.
    other.m_type = VT_EMPTY;
    other.m_owned = false;
    other.m_dispatch = nullptr;
}

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other) {
        // Copy first, then move in: the new reference is taken before clear() releases the old
        // one, so assigning a variant that holds the same object never lets its count reach zero
        // in between.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant &Variant::operator=(Variant &&other) noexcept
{
    if (this != &other) {
        // Releases what this variant held before taking over the other's fields; the other's
        // reference moves across without AddRef or Release.
        clear();
        m_type = other.m_type;
        m_i2 = other.m_i2;
        m_bool = other.m_bool;
        m_owned = other.m_owned;
        m_error = other.m_error;
        m_text = std::move(other.m_text);
        m_dispatch = other.m_dispatch;
        other.m_type = VT_EMPTY;
        other.m_owned = false;
        other.m_dispatch = nullptr;
    }
    return *this;
}

Variant::~Variant()
{
    clear();
}

Variant Variant::i2(int16_t value)
{
    Variant v;
    v.m_type = VT_I2;
    v.m_i2 = value;
    return v;
}

Variant Variant::boolean(bool value)
{
    Variant v;
    v.m_type = VT_BOOL;
    v.m_bool = value;
    return v;
}

Variant Variant::text(const QString &value)
{
    Variant v;
    v.m_type = VT_BSTR;
    v.m_text = value;
    return v;
}

Variant Variant::dispatchBorrowed(IDispatch *object)
{
    Variant v;
    v.m_type = VT_DISPATCH;
    v.m_dispatch = object;
    return v;
}

Variant Variant::dispatchOwned(IDispatch *object)
{
    Variant v;
    v.m_type = VT_DISPATCH;
    v.m_dispatch = object;
    // A null pointer is not marked owned, so clear() never calls Release on it.
    v.m_owned = object != nullptr;
    return v;
}

Variant Variant::error(uint32_t code)
{
    Variant v;
    v.m_type = VT_ERROR;
    v.m_error = code;
    return v;
}

IDispatch *Variant::detachDispatch()
{
    IDispatch *object = toDispatch();
    // A borrowed object gets a new reference here, so the caller always ends up owning exactly
    // one, whichever kind the variant held.
    if (object && !m_owned)
        object->AddRef();
    m_owned = false; // the reference is the caller's now
    // With m_owned already false, clear() empties the variant without releasing the reference just
    // handed out.
    clear();
    return object;
}

void Variant::clear()
{
    // Captured before the fields are reset, since m_owned and m_dispatch are zeroed below.
    IDispatch *owned = m_owned ? m_dispatch : nullptr;
    m_type = VT_EMPTY;
    m_i2 = 0;
    m_bool = false;
    m_owned = false;
    m_error = 0;
    m_text.clear();
    m_dispatch = nullptr;
    // Released last: the object may run code that looks at this variant.
    if (owned)
        owned->Release();
}

// ---- DispatchObject --------------------------------------------------------

unsigned long DispatchObject::AddRef()
{
    return ++m_references;
}

unsigned long DispatchObject::Release()
{
    // The count is kept in a local because after delete this the member must not be read.
    const unsigned long left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// ---- AutomationError -------------------------------------------------------

AutomationError::AutomationError(uint32_t code, const QString &description)
    : m_code(code), m_description(description), m_what(text().toStdString())
{
}

AutomationError::AutomationError(const QString &description)
    : AutomationError(DISP_E_EXCEPTION, description)
{
}

QString AutomationError::text() const
{
    return m_description.isEmpty() ? systemText(m_code) : m_description;
}

QString AutomationError::systemText(uint32_t code)
{
    switch (code) {
    case S_OK:
        return QStringLiteral("The operation completed successfully.");
    case E_FAIL:
        return QStringLiteral("Unspecified error");
    case E_OUTOFMEMORY:
        return QStringLiteral("Not enough memory resources are available to complete this "
                              "operation.");
    case DISP_E_MEMBERNOTFOUND:
        return QStringLiteral("Member not found.");
    case DISP_E_PARAMNOTFOUND:
        return QStringLiteral("Parameter not found.");
    case DISP_E_TYPEMISMATCH:
        return QStringLiteral("Type mismatch.");
    case DISP_E_EXCEPTION:
        return QStringLiteral("Exception occurred.");
    case DISP_E_BADINDEX:
        return QStringLiteral("Invalid index.");
    case DISP_E_BADPARAMCOUNT:
        return QStringLiteral("Invalid number of parameters.");
    case REGDB_E_CLASSNOTREG:
        return QStringLiteral("Class not registered");
    default:
        // Unknown codes print as eight upper-case hex digits: 0x1234 gives "Automation error
        // 0x00001234".
        return QStringLiteral("Automation error 0x%1")
            .arg(QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0')));
    }
}

// ---- DispatchDriver --------------------------------------------------------

DispatchDriver::DispatchDriver(IDispatch *object, bool autoRelease)
    : m_lpDispatch(object), m_bAutoRelease(autoRelease)
{
}

DispatchDriver::~DispatchDriver()
{
    ReleaseDispatch();
}

bool DispatchDriver::CreateDispatch(const QString &progId)
{
    // The old object is given back first, so a failed creation leaves the holder empty rather than
    // still holding it.
    ReleaseDispatch();
    IDispatch *object = createObject(progId);
    if (!object)
        return false;
    AttachDispatch(object, true);
    return true;
}

void DispatchDriver::AttachDispatch(IDispatch *object, bool autoRelease)
{
    ReleaseDispatch();
    m_lpDispatch = object;
    m_bAutoRelease = autoRelease;
}

IDispatch *DispatchDriver::DetachDispatch()
{
    // The autoRelease flag is left as it was; whoever detaches takes over the reference.
    IDispatch *object = m_lpDispatch;
    m_lpDispatch = nullptr;
    return object;
}

void DispatchDriver::ReleaseDispatch()
{
    // Emptied before the release: a destructor that the release runs sees an
    // empty holder, and nothing can release the same reference twice.
    IDispatch *object = std::exchange(m_lpDispatch, nullptr);
    if (object && m_bAutoRelease)
        object->Release();
}

Variant DispatchDriver::InvokeHelper(long dispid, InvokeKind kind, const std::vector<Variant> &args)
{
    if (!m_lpDispatch)
        return Variant();
    try {
        // Only allocation failure is turned into an AutomationError here; an AutomationError or
        // any other exception from the object passes through unchanged.
        return m_lpDispatch->Invoke(dispid, kind, args);
    } catch (const std::bad_alloc &) {
        throw AutomationError(E_OUTOFMEMORY);
    }
}

IDispatch *DispatchDriver::InvokeObject(long dispid, InvokeKind kind,
                                        const std::vector<Variant> &args)
{
    Variant result = InvokeHelper(dispid, kind, args);
    // detachDispatch leaves the caller one reference whether the result owned or borrowed the
    // object.
    if (result.type() == VT_DISPATCH)
        return result.detachDispatch();
    if (result.type() == VT_EMPTY)
        return nullptr;
    // Any other result type is an error; the member number shows in hex without padding, so dispid
    // 16 reads "Member 0x10".
    throw AutomationError(DISP_E_TYPEMISMATCH,
                          QStringLiteral("Member 0x%1 answered a value where an object was "
                                         "expected.")
                              .arg(dispid, 0, 16));
}

void DispatchDriver::SetProperty(long dispid, const Variant &value)
{
    // The value is the only argument, so it is also the last, as Invoke expects for a property
    // put; the result is dropped and its destructor gives back any owned object.
    InvokeHelper(dispid, DISPATCH_PROPERTYPUT, {value});
}

void DispatchDriver::InvokeVoid(long dispid, InvokeKind kind, const std::vector<Variant> &args)
{
    InvokeHelper(dispid, kind, args);
}

// ---- Class registry --------------------------------------------------------

namespace
{
QHash<QString, ClassFactory> &classes()
{
    // One registry for the process, built on first use.
    static QHash<QString, ClassFactory> registry;
    return registry;
}

QString classKey(const QString &progId)
{
    // Trimmed and lower-cased, so " Foo.Bar " and "foo.bar" name the same class; a blank
    // identifier becomes an empty key.
    return progId.trimmed().toLower();
}
} // namespace

bool registerClass(const QString &progId, ClassFactory factory)
{
    const QString key = classKey(progId);
    if (key.isEmpty() || !factory)
        return false;
    // insert replaces a factory already registered under the key.
    classes().insert(key, std::move(factory));
    return true;
}

bool unregisterClass(const QString &progId)
{
    return classes().remove(classKey(progId)) > 0;
}

bool isClassRegistered(const QString &progId)
{
    return classes().contains(classKey(progId));
}

IDispatch *createObject(const QString &progId)
{
    const auto found = classes().constFind(classKey(progId));
    if (found == classes().constEnd())
        return nullptr;
    // Creation reports success or failure only: a server that cannot start
    // is the same to the client as one that is not there.
    try {
        // The factory's result, nullptr included, is returned as is; any exception it throws
        // becomes nullptr below.
        return (*found)();
    } catch (...) {
        return nullptr;
    }
}

} // namespace automation
