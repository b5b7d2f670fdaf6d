#pragma once

// A small automation layer: objects reached through one late-bound entry
// point (Invoke by member number), reference-counted, created by a program
// identifier from a class registry, with variants for their arguments and a
// holder that owns one reference. The spreadsheet the chart export drives is
// such an object; the layer keeps that export independent of how the
// spreadsheet is built.
//
// Threading: everything runs on the user-interface thread.

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace automation
{

class IDispatch;

enum VarType { VT_EMPTY, VT_I2, VT_BOOL, VT_BSTR, VT_DISPATCH, VT_ERROR };

// Status codes, with the numeric values automation clients know.
constexpr uint32_t S_OK = 0;
constexpr uint32_t E_FAIL = 0x80004005;
constexpr uint32_t E_OUTOFMEMORY = 0x8007000E;
constexpr uint32_t DISP_E_MEMBERNOTFOUND = 0x80020003;
constexpr uint32_t DISP_E_PARAMNOTFOUND = 0x80020004;
constexpr uint32_t DISP_E_TYPEMISMATCH = 0x80020005;
constexpr uint32_t DISP_E_EXCEPTION = 0x80020009;
constexpr uint32_t DISP_E_BADINDEX = 0x8002000B;
constexpr uint32_t DISP_E_BADPARAMCOUNT = 0x8002000E;
constexpr uint32_t REGDB_E_CLASSNOTREG = 0x80040154;

enum InvokeKind { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };

// One argument or result. A value type; an object it carries is either
// borrowed (no reference taken or given back) or owned (one reference, given
// back when the variant is cleared or destroyed; a copy takes its own).
class Variant
{
public:
    Variant() = default;
    Variant(const Variant &other);
    Variant(Variant &&other) noexcept;
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept;
    ~Variant();

    static Variant i2(int16_t value);
    static Variant boolean(bool value);
    static Variant text(const QString &value);
    // Refers to an object whose reference someone else owns; while the
    // variant is used the owner must keep it.
    static Variant dispatchBorrowed(IDispatch *object);
    // Takes over one reference the caller owns (how Invoke hands back objects).
    static Variant dispatchOwned(IDispatch *object);
    static Variant error(uint32_t code);
    // The value of an omitted optional argument.
    static Variant optional() { return error(DISP_E_PARAMNOTFOUND); }

    VarType type() const { return m_type; }
    bool isEmpty() const { return m_type == VT_EMPTY; }
    bool isOmitted() const { return m_type == VT_ERROR && m_error == DISP_E_PARAMNOTFOUND; }

    // The stored value; a default when the variant is of another type.
    int16_t toI2() const { return m_type == VT_I2 ? m_i2 : int16_t(0); }
    bool toBool() const { return m_type == VT_BOOL && m_bool; }
    QString toText() const { return m_type == VT_BSTR ? m_text : QString(); }
    IDispatch *toDispatch() const { return m_type == VT_DISPATCH ? m_dispatch : nullptr; }
    uint32_t errorCode() const { return m_type == VT_ERROR ? m_error : S_OK; }
    bool ownsDispatch() const { return m_type == VT_DISPATCH && m_owned; }

    // Hands the caller one reference to the object (the variant's own when it
    // owns one, a new one when it borrows) and empties the variant; nullptr
    // for a variant without an object.
    [[nodiscard]] IDispatch *detachDispatch();
    // Back to VT_EMPTY, giving back an owned reference.
    void clear();

private:
    VarType m_type = VT_EMPTY;
    int16_t m_i2 = 0;
    bool m_bool = false;
    bool m_owned = false;
    uint32_t m_error = 0;
    QString m_text;
    IDispatch *m_dispatch = nullptr;
};

// The late-bound interface every automation object offers. An object starts
// with one reference, owned by whoever created it, and deletes itself when
// the last one is released.
class IDispatch
{
public:
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    // Calls member dispid. Arguments come in their natural order (the first
    // parameter first); for DISPATCH_PROPERTYPUT the new value is the last
    // argument. An object in the result is a new reference that the caller
    // owns (Variant::dispatchOwned). Failures throw AutomationError.
    virtual Variant Invoke(long dispid, InvokeKind kind, const std::vector<Variant> &args) = 0;

protected:
    virtual ~IDispatch() = default;
};

// The usual base of an object served in-process: a reference count that
// starts at one and deletes the object when it falls to zero.
class DispatchObject : public IDispatch
{
public:
    DispatchObject(const DispatchObject &) = delete;
    DispatchObject &operator=(const DispatchObject &) = delete;

    unsigned long AddRef() override;
    unsigned long Release() override;

protected:
    DispatchObject() = default;
    ~DispatchObject() override = default;

private:
    unsigned long m_references = 1;
};

// A failed call. It carries the server's description, a status code, or both;
// what() is the description, or for a bare code the text the system has for
// that code.
class AutomationError : public std::exception
{
public:
    explicit AutomationError(uint32_t code, const QString &description = QString());
    // A described failure of the server (code DISP_E_EXCEPTION).
    explicit AutomationError(const QString &description);

    uint32_t code() const { return m_code; }
    QString description() const { return m_description; }
    // What the user is shown: the description, else the code's system text.
    QString text() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    // The system's wording for a status code, or "Automation error 0x%08X"
    // for a code it has no words for.
    static QString systemText(uint32_t code);

private:
    uint32_t m_code;
    QString m_description;
    std::string m_what;
};

// Holds one object reference for a client, like the platform's dispatch
// driver: given a new object it gives back the one it held first, and it
// gives its reference back when it ends. An operation on an empty holder
// does nothing and yields no object. Not copyable, so no reference is ever
// given back twice.
class DispatchDriver
{
public:
    DispatchDriver() = default;
    explicit DispatchDriver(IDispatch *object, bool autoRelease = true);
    DispatchDriver(const DispatchDriver &) = delete;
    DispatchDriver &operator=(const DispatchDriver &) = delete;
    ~DispatchDriver();

    // Creates an object of the registered class into the holder (after giving
    // back the one held). False, with the holder empty, when that fails.
    bool CreateDispatch(const QString &progId);
    // Takes over the reference given (after giving back the one held). With
    // autoRelease false the holder only borrows it and never releases it.
    void AttachDispatch(IDispatch *object, bool autoRelease = true);
    // Hands the held reference to the caller; the holder is empty afterwards.
    [[nodiscard]] IDispatch *DetachDispatch();
    // Gives back the held reference (if owned) and empties the holder.
    void ReleaseDispatch();
    IDispatch *GetDispatch() const { return m_lpDispatch; }
    bool isEmpty() const { return m_lpDispatch == nullptr; }

    // One Invoke on the held object; an empty Variant from an empty holder.
    Variant InvokeHelper(long dispid, InvokeKind kind, const std::vector<Variant> &args = {});
    // Invoke expecting an object: a new reference the caller owns, or nullptr
    // when the holder is empty or the member answered nothing.
    [[nodiscard]] IDispatch *InvokeObject(long dispid, InvokeKind kind,
                                          const std::vector<Variant> &args = {});
    [[nodiscard]] IDispatch *GetObjectProperty(long dispid, const std::vector<Variant> &args = {})
    {
        return InvokeObject(dispid, DISPATCH_PROPERTYGET, args);
    }
    void SetProperty(long dispid, const Variant &value);
    // Invoke whose result is not wanted (an object in it is given back).
    void InvokeVoid(long dispid, InvokeKind kind, const std::vector<Variant> &args = {});

    IDispatch *m_lpDispatch = nullptr;
    bool m_bAutoRelease = true;
};

// The class registry behind CreateDispatch. Program identifiers compare
// without regard to case. A factory returns a new object holding one
// reference for the caller, or nullptr; it may also throw.
using ClassFactory = std::function<IDispatch *()>;
// Registers or replaces a class; false for an empty identifier or factory.
bool registerClass(const QString &progId, ClassFactory factory);
bool unregisterClass(const QString &progId);
bool isClassRegistered(const QString &progId);
// A new object of the class (one reference for the caller) or nullptr.
[[nodiscard]] IDispatch *createObject(const QString &progId);

} // namespace automation
