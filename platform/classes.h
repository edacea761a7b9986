#pragma once
// The class library's object roots, string lists and streams.
#include "types.h"
#include "unicode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Declares a class's run-time name and the unit it belongs to; every class of ours that is
// named in logs or error texts carries it.
#define KX_CLASS(cls, unit)                                                                             \
  public:                                                                                               \
    std::string ClassName() const override { return #cls; }                                             \
    std::string UnitName() const override { return #unit; }                                             \
                                                                                                        \
  private:

// ---- TObject ----
class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
    virtual std::string UnitName() const { return "System"; }
    bool ClassNameIs(const std::string& name) const;
    std::string QualifiedClassName() const { return UnitName() + "." + ClassName(); }
    // The release step run before an object is freed through the environment object; unlike a
    // destructor it may fail with an exception, which the caller reports.
    virtual void BeforeDestruction() {}
};

// ---- TComponent ----
// A component frees the components it owns when it is freed, the newest first.
class TComponent : public TObject {
    KX_CLASS(TComponent, Classes)
  public:
    explicit TComponent(TComponent* aowner);
    ~TComponent() override;
    TComponent* Owner() const { return fowner; }
    int ComponentCount() const { return static_cast<int>(fcomponents.size()); }
    TComponent* Components(int i) const { return fcomponents[i]; }
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);
    std::string Name;
    intptr_t Tag = 0;

  protected:
    bool fdestroying = false;

  private:
    TComponent* fowner = nullptr;
    std::vector<TComponent*> fcomponents;
};

// ---- TStrings / TStringList ----
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStrings : public TObject {
    KX_CLASS(TStrings, Classes)
  public:
    virtual int Count() const = 0;
    virtual const std::string& Strings(int i) const = 0;
    virtual void setStrings(int i, const std::string& s) = 0;
    virtual TObject* Objects(int i) const = 0;
    virtual void setObjects(int i, TObject* o) = 0;
    virtual int AddObject(const std::string& s, TObject* o) = 0;
    virtual void Insert(int i, const std::string& s) = 0;
    virtual void Delete(int i) = 0;
    virtual void Clear() = 0;
    virtual int IndexOf(const std::string& s) const;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

    int Add(const std::string& s) { return AddObject(s, nullptr); }
    // Entries often carry an integer id instead of an object.
    int AddId(const std::string& s, intptr_t id) { return AddObject(s, reinterpret_cast<TObject*>(id)); }
    intptr_t Ids(int i) const { return reinterpret_cast<intptr_t>(Objects(i)); }
    void setIds(int i, intptr_t id) { setObjects(i, reinterpret_cast<TObject*>(id)); }
    void AddStrings(const TStrings& other);
    void Assign(const TStrings& other);

    // key=value lines
    std::string Names(int i) const;
    std::string ValueFromIndex(int i) const;
    std::string Values(const std::string& name) const;
    void setValues(const std::string& name, const std::string& value);
    int IndexOfName(const std::string& name) const;
    char NameValueSeparator = '=';

    // Lines joined by CR LF, each line ended; setText splits at CR LF, LF or CR.
    std::string Text() const;
    void setText(const std::string& text);
    std::string CommaText() const;
    void setCommaText(const std::string& text);
    std::string DelimitedText() const;
    void setDelimitedText(const std::string& text);
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;

    // UTF-8, a byte-order mark honoured, Windows-1252 for bytes that are not UTF-8.
    bool LoadFromFile(const std::string& name);
    // Written in the encoding it was read in (UTF-8 for a file read as Windows-1252), CR LF line
    // ends; false when the file cannot be written.
    bool SaveToFile(const std::string& name) const;
    TTextEncoding Encoding = teNone;

  protected:
    virtual int CompareStrings(const std::string& a, const std::string& b) const;
};

class TStringList : public TStrings {
    KX_CLASS(TStringList, Classes)
  public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
    ~TStringList() override;

    int Count() const override { return static_cast<int>(fitems.size()); }
    const std::string& Strings(int i) const override;
    void setStrings(int i, const std::string& s) override;
    TObject* Objects(int i) const override;
    void setObjects(int i, TObject* o) override;
    int AddObject(const std::string& s, TObject* o) override;
    void Insert(int i, const std::string& s) override;
    void InsertObject(int i, const std::string& s, TObject* o);
    void Delete(int i) override;
    void Clear() override;
    int IndexOf(const std::string& s) const override;
    void Exchange(int i, int j);
    void Move(int from, int to);
    bool Find(const std::string& s, int& index) const; // binary search of a sorted list
    void Sort();
    void CustomSort(const std::function<int(TStringList*, int, int)>& compare);
    void BeginUpdate() override { ++fupdateCount; }
    void EndUpdate() override;

    bool Sorted() const { return fsorted; }
    void setSorted(bool v);
    bool CaseSensitive() const { return fcaseSensitive; }
    void setCaseSensitive(bool v);
    TDuplicates Duplicates = dupIgnore;
    bool OwnsObjects = false;
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

  protected:
    int CompareStrings(const std::string& a, const std::string& b) const override;

  private:
    struct Item {
        std::string s;
        TObject* o = nullptr;
    };
    std::vector<Item> fitems;
    bool fsorted = false;
    bool fcaseSensitive = false;
    int fupdateCount = 0;
    void changed();
    void checkIndex(int i) const;
};

// ---- streams ----
inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

class TStream : public TObject {
    KX_CLASS(TStream, Classes)
  public:
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    int64_t Position() { return Seek(0, soFromCurrent); }
    void setPosition(int64_t p) { Seek(p, soFromBeginning); }
    virtual int64_t Size();
    virtual void setSize(int64_t size) = 0;
    void ReadBuffer(void* buffer, int64_t count);        // raises EReadError when short
    void WriteBuffer(const void* buffer, int64_t count); // raises EWriteError when short
    int64_t CopyFrom(TStream& source, int64_t count);    // count 0: the whole source
};

class TMemoryStream : public TStream {
    KX_CLASS(TMemoryStream, Classes)
  public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return static_cast<int64_t>(fdata.size()); }
    void setSize(int64_t size) override;
    void Clear();
    void* Memory() { return fdata.data(); }
    const void* Memory() const { return fdata.data(); }
    bool LoadFromFile(const std::string& name);
    bool SaveToFile(const std::string& name) const;
    void LoadFromStream(TStream& s);

  private:
    std::vector<uint8_t> fdata;
    int64_t fpos = 0;
};

inline constexpr int fmCreate = 0xFF00;
inline constexpr int fmShareDenyNone = 0x0040;

// A file opened by name; the constructor raises EFOpenError or EFCreateError when it can't.
class TFileStream : public TStream {
    KX_CLASS(TFileStream, Classes)
  public:
    TFileStream(const std::string& name, int mode);
    ~TFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void setSize(int64_t size) override;
    const std::string& FileName() const { return fname; }
    int Handle() const { return fhandle; }

  private:
    std::string fname;
    int fhandle = -1;
};
