/*
 * Keeps a message's settings as named fields with a two-step write. A value put into a field waits
 * there until the collection's Update makes it current, and reads see only current values.
 * Configuration owns one collection for its whole life, and BooleanField reads through the same
 * public interfaces as other callers.
 */
#include "platform/cdo/configuration.h"

#include "platform/com/dispatch_object.h"

#include <map>

namespace cdo {
namespace {

class FieldObject final : public DispatchObject<Field> {
public:
    explicit FieldObject(std::wstring name) : name_(std::move(name)) {}

    HRESULT get_Name(std::wstring* name) override
    {
        if (!name) return E_POINTER;
        *name = name_;
        return S_OK;
    }
    HRESULT get_Value(VARIANT* value) override
    {
        if (!value) return E_POINTER;
        *value = current_;
        return S_OK;
    }
    HRESULT put_Value(VARIANT value) override
    {
        pending_ = std::move(value);
        changed_ = true;
        return S_OK;
    }

    void Update()
    {
        // Without this test a second Update would replace the current value with the emptied
        // pending one.
        if (!changed_) return;
        current_ = std::move(pending_);
        pending_ = VARIANT();
        changed_ = false;
    }

private:
    ~FieldObject() override = default;
    // Only the instantiation taking std::wstring&& is a friend, which is why get_Item passes a
    // temporary string.
    friend ComPtr<FieldObject> MakeCom<FieldObject>(std::wstring&&);

    std::wstring name_;
    VARIANT current_;
    VARIANT pending_;
    bool changed_ = false;
};

class FieldsCollection final : public DispatchObject<Fields> {
public:
    HRESULT get_Item(VARIANT index, Field** field) override
    {
        if (!field) return E_POINTER;
        *field = nullptr;
        if (!index.IsString()) return DISP_E_TYPEMISMATCH;
        // Asking for an unknown name adds an empty slot, filled just below; later calls with that
        // name return the same field object.
        ComPtr<FieldObject>& slot = fields_[index.bstrVal];
        if (!slot) slot = MakeCom<FieldObject>(std::wstring(index.bstrVal));
        return CopyOut(ComPtr<Field>(slot), field);
    }
    HRESULT Update() override
    {
        for (auto& [name, field] : fields_) field->Update();
        return S_OK;
    }

private:
    ~FieldsCollection() override = default;
    friend ComPtr<FieldsCollection> MakeCom<FieldsCollection>();

    std::map<std::wstring, ComPtr<FieldObject>> fields_;
};

class Configuration final : public DispatchObject<IConfiguration> {
public:
    HRESULT get_Fields(Fields** fields) override { return CopyOut(ComPtr<Fields>(fields_), fields); }

private:
    ~Configuration() override = default;
    friend ComPtr<Configuration> MakeCom<Configuration>();

    ComPtr<FieldsCollection> fields_ = MakeCom<FieldsCollection>();
};

} // namespace

ComPtr<IConfiguration> MakeConfiguration() { return MakeCom<Configuration>(); }

bool BooleanField(IConfiguration* configuration, const wchar_t* name, bool fallback)
{
    ComPtr<Fields> fields;
    if (!configuration || FAILED(configuration->get_Fields(fields.put())) || !fields) return fallback;
    ComPtr<Field> field;
    if (FAILED(fields->get_Item(VARIANT(name), field.put())) || !field) return fallback;
    VARIANT value;
    // A field that get_Item has only just made, or one put but not yet updated for the first time,
    // is still VT_EMPTY here and so gives the fallback.
    if (FAILED(field->get_Value(&value)) || value.vt != VT_BOOL) return fallback;
    return value.boolVal != VARIANT_FALSE;
}

} // namespace cdo
