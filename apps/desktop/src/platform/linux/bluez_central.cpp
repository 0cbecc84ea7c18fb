/*
 * Talks to BlueZ over D-Bus and presents its adapters, devices and characteristics through the
 * BleCentral, BleAdapter and BlePeripheral interfaces. Listing adapters opens the connection,
 * subscribes to signals, then loads the object tree into the cache of one Bus; later listings
 * reuse that Bus until BlueZ leaves the bus. Adapters and peripherals are thin handles, a shared
 * Bus plus an object path: they answer questions about properties from the cache and send the rest
 * to BlueZ as method calls. Signals update the cache first and then become adapter events or
 * notification values on the streams registered with the Bus.
 */
#include "platform/linux/bluez_central.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/bytes.h"
#include "common/runtime.h"

namespace corvanta::platform {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kAdapterIface = "org.bluez.Adapter1";
constexpr const char* kDeviceIface = "org.bluez.Device1";
constexpr const char* kServiceIface = "org.bluez.GattService1";
constexpr const char* kCharacteristicIface = "org.bluez.GattCharacteristic1";

// Takes over a reference the caller already holds and drops it at the end of the scope. Copying is
// disabled because two owners would release the same reference twice.
template <class T>
struct GObjectRef {
  T* ptr = nullptr;
  GObjectRef() = default;
  explicit GObjectRef(T* adopted) : ptr(adopted) {}
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  ~GObjectRef() {
    if (ptr) g_object_unref(ptr);
  }
};

// The same for a GVariant: adopts a reference and does not add one. A plain property() result or
// an iterator's "v" value can be handed to it directly.
struct VariantRef {
  GVariant* ptr = nullptr;
  explicit VariantRef(GVariant* adopted) : ptr(adopted) {}
  VariantRef(const VariantRef&) = delete;
  VariantRef& operator=(const VariantRef&) = delete;
  ~VariantRef() {
    if (ptr) g_variant_unref(ptr);
  }
};

// The result is `other` with GLib's message unless the error is one of the known refusals. A null
// error is accepted and gives "unknown error".
BleError to_error(const GError* error) {
  BleError out{BleErrorKind::other, error ? error->message : "unknown error"};
  if (error == nullptr) return out;
  // These codes cover refusals by the bus itself, which GDBus maps to its own error domain.
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED)) {
    out.kind = BleErrorKind::permission_denied;
  }
  // BlueZ's own error names have no G_DBUS_ERROR code, so they can only be told apart by the
  // remote name carried in the error.
  if (g_dbus_error_is_remote_error(error)) {
    gchar* name = g_dbus_error_get_remote_error(error);
    const std::string remote = name ? name : "";
    g_free(name);
    if (remote == "org.freedesktop.DBus.Error.AccessDenied" || remote == "org.bluez.Error.NotAuthorized" ||
        remote == "org.bluez.Error.NotPermitted") {
      out.kind = BleErrorKind::permission_denied;
    }
  }
  return out;
}

// Empty for null and for local errors such as a cancellation, so a local error cannot match one of
// the names that unit_call treats as success.
std::string remote_error_name(const GError* error) {
  if (error == nullptr || !g_dbus_error_is_remote_error(error)) return {};
  gchar* name = g_dbus_error_get_remote_error(error);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

// A stable UUID-form identifier for a device object path.
std::string identifier_for_path(const std::string& path) {
  // Hashing the object path gives the same identifier each time without storing anything. Only the
  // first 16 of the 32 digest bytes fit into a UUID. The hash cannot be reversed, so
  // Bus::device_path finds the path by hashing the cached ones.
  auto digest = sha256(as_bytes("bluez:" + path));
  Uuid id;
  std::copy_n(digest.begin(), 16, id.bytes.begin());
  // Sets the version nibble to 8 (custom content) and below it the two variant bits to binary 10,
  // so that the text is a well-formed UUID. For example 0x3C becomes 0x8C in byte 6, and 0xFF
  // becomes 0xBF in byte 8.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x80);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id.to_string();
}

// True for a strict descendant only; a path is not under itself. The check for '/' keeps siblings
// apart: "/org/bluez/hci10" starts with "/org/bluez/hci1" but its next character is '0', so it is
// not under it.
bool under(const std::string& path, const std::string& parent) {
  return path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 && path[parent.size()] == '/';
}

// Copies the data, so the result may outlive the variant. The value must be an array of bytes, as
// the element size 1 demands; callers check the type or request it from the call. An empty array
// gives empty Bytes.
Bytes bytes_of(GVariant* value) {
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(value, &size, 1));
  return Bytes(data, data + size);
}

// Texts that do not parse as a UUID are skipped, so the result can be shorter than the list.
std::vector<Uuid> uuids_of(GVariant* value) {
  std::vector<Uuid> out;
  gsize count = 0;
  const gchar** texts = g_variant_get_strv(value, &count);
  for (gsize i = 0; i < count; ++i) {
    if (auto uuid = parse_uuid(texts[i])) out.push_back(*uuid);
  }
  // Only the array is freed: g_variant_get_strv lends the strings, which still belong to the
  // variant.
  g_free(texts);
  return out;
}

// Turns BlueZ's flag words into a bit mask; words not listed here add nothing. For example
// ["read", "notify"] gives kPropertyRead | kPropertyNotify.
std::uint8_t property_bits(GVariant* flags) {
  std::uint8_t bits = 0;
  gsize count = 0;
  const gchar** texts = g_variant_get_strv(flags, &count);
  for (gsize i = 0; i < count; ++i) {
    const std::string flag = texts[i];
    if (flag == "read") bits |= kPropertyRead;
    if (flag == "write-without-response") bits |= kPropertyWriteWithoutResponse;
    if (flag == "write") bits |= kPropertyWrite;
    if (flag == "notify") bits |= kPropertyNotify;
    if (flag == "indicate") bits |= kPropertyIndicate;
  }
  g_free(texts);
  return bits;
}

using CallDone = std::function<void(GVariant* reply, GError* error)>;

// A GVariant reference that copies by reference count.
class Value {
 public:
  // Adds a reference of its own, or claims a floating one. A caller that held a full reference
  // still has to release it, as merge_properties does.
  explicit Value(GVariant* v) : v_(g_variant_ref_sink(v)) {}
  Value(const Value& other) : v_(g_variant_ref(other.v_)) {}
  Value& operator=(const Value& other) {
    // Without this test, assigning a Value to itself could free the variant before the new
    // reference is taken.
    if (this != &other) {
      g_variant_unref(v_);
      v_ = g_variant_ref(other.v_);
    }
    return *this;
  }
  ~Value() { g_variant_unref(v_); }
  GVariant* get() const { return v_; }

 private:
  GVariant* v_;
};

using Properties = std::map<std::string, Value>;
using Interfaces = std::map<std::string, Properties>;

// Copies every entry of an a{sv} dictionary into `props`, replacing what was there.
void merge_properties(Properties& props, GVariant* dict) {
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    // Value has no default constructor, so operator[] is not possible here. The key is only lent
    // by the iterator and is copied into the map.
    props.insert_or_assign(key, Value(value));
    // The iterator hands out a new reference in each round; the cache holds its own by now.
    g_variant_unref(value);
  }
}

// The connection and the cache of BlueZ's object tree, shared by the adapters and peripherals of one
// central. Signals arrive on the context that was thread-default when the bus was made.
class Bus : public std::enable_shared_from_this<Bus> {
 public:
  // Takes over the caller's reference to the connection but adds its own to the context, hence one
  // release of each in the destructor.
  Bus(GDBusConnection* connection, GMainContext* context)
      : connection_(connection), context_(g_main_context_ref(context)) {}

  ~Bus() {
    // The handlers receive this Bus as a raw pointer, so the subscriptions are ended before
    // anything else is released.
    for (auto id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_, id);
    g_object_unref(connection_);
    g_main_context_unref(context_);
  }

  // Subscribes to objects appearing and disappearing, to property changes on any path, and to
  // BlueZ leaving the bus. Must run before the tree is requested: a change between a reply and a
  // later subscription would never reach the cache.
  void watch() {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, kBluez, "org.freedesktop.DBus.ObjectManager", nullptr, "/", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Bus::on_manager_signal, this, nullptr));
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, kBluez, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Bus::on_properties_signal, this, nullptr));
    // The sender is the bus daemon, not BlueZ. kBluez is the filter on the first argument, so
    // other services that come and go do not reach on_owner_signal.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        kBluez, G_DBUS_SIGNAL_FLAGS_NONE, &Bus::on_owner_signal, this, nullptr));
  }

  // Fills the cache from a GetManagedObjects reply.
  void load(GVariant* reply) {
    // The reply is a tuple with one element, the tree. Its entries are merged into whatever
    // signals have already put into the cache, not swapped in for it.
    GVariant* tree = g_variant_get_child_value(reply, 0);
    GVariantIter objects;
    g_variant_iter_init(&objects, tree);
    const gchar* path = nullptr;
    GVariant* interfaces = nullptr;
    while (g_variant_iter_next(&objects, "{&o@a{sa{sv}}}", &path, &interfaces)) {
      add_interfaces(path, interfaces);
      g_variant_unref(interfaces);
    }
    g_variant_unref(tree);
  }

  // Stays true once set: a Bus is not revived when BlueZ comes back. BluezCentral::adapters drops
  // it and builds a new one.
  bool gone() const { return gone_; }

  GMainContext* context() const { return context_; }

  // Sends one asynchronous call to BlueZ and runs `done` once with either a reply or an error.
  // Both belong to this function and are freed right after, so `done` must copy what it keeps. A
  // null reply_type accepts any reply. There is no timeout (G_MAXINT), so the cancellable is the
  // way to end a long wait, and NO_AUTO_START keeps the call from launching BlueZ.
  void call(const std::string& path, const char* iface, const char* method, GVariant* params,
            const GVariantType* reply_type, GCancellable* cancellable, CallDone done) {
    // The callback travels through a C pointer; the unique_ptr in the completion handler takes it
    // back and deletes it.
    auto* heap = new CallDone(std::move(done));
    g_dbus_connection_call(
        connection_, kBluez, path.c_str(), iface, method, params, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT,
        cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<CallDone> done(static_cast<CallDone*>(data));
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          (*done)(reply, error);
          if (reply) g_variant_unref(reply);
          if (error) g_error_free(error);
        },
        heap);
  }

  // A cached property; null when absent. The caller unrefs.
  GVariant* property(const std::string& path, const char* iface, const char* name) const {
    auto object = objects_.find(path);
    if (object == objects_.end()) return nullptr;
    auto interface = object->second.find(iface);
    if (interface == object->second.end()) return nullptr;
    auto value = interface->second.find(name);
    if (value == interface->second.end()) return nullptr;
    // A new reference keeps the value alive even if a signal replaces the cache entry while the
    // caller uses it.
    return g_variant_ref(value->second.get());
  }

  // True also for an interface that has no properties, since add_interfaces creates an entry for
  // it.
  bool has(const std::string& path, const char* iface) const {
    auto object = objects_.find(path);
    return object != objects_.end() && object->second.count(iface) != 0;
  }

  // Object paths that carry `iface`, sorted.
  std::vector<std::string> paths_with(const char* iface) const {
    std::vector<std::string> out;
    for (const auto& [path, interfaces] : objects_) {
      if (interfaces.count(iface) != 0) out.push_back(path);
    }
    return out;
  }

  // Hashes the cached device paths until one matches, so the cost grows with the number of known
  // devices. A device that has left the cache is no longer found.
  std::optional<std::string> device_path(const std::string& identifier) const {
    for (auto& path : paths_with(kDeviceIface)) {
      if (identifier_for_path(path) == identifier) return path;
    }
    return std::nullopt;
  }

  // Held weakly: the receiver decides how long the stream lives, and expired entries are skipped
  // when an event is sent.
  void add_event_stream(const std::string& adapter, const std::shared_ptr<AdapterEventStream>& stream) {
    event_streams_.push_back({adapter, stream});
  }

  // Filed by device, not by characteristic: one stream receives the values of all characteristics
  // of the device that are marked as notifying.
  void add_notification_stream(const std::string& device, const std::shared_ptr<NotificationStream>& stream) {
    notification_streams_[device].push_back(stream);
  }

  // Opens the gate in characteristic_changed. BlueZ also updates Value after a plain read, and
  // without this mark such a value would be passed on as a notification.
  void mark_notifying(const std::string& characteristic) { notifying_.insert(characteristic); }

  // `fn` runs when ServicesResolved next becomes true. If the link is lost first, it is dropped
  // without being called.
  void when_resolved(const std::string& device, std::function<void()> fn) { resolved_waiters_[device].push_back(std::move(fn)); }

 private:
  // Collects the live streams first and pushes afterwards, so the list is not being walked while a
  // receiver is served. Only streams registered for exactly this adapter path get the event.
  void emit(const std::string& adapter, const AdapterEvent& event) {
    std::vector<std::shared_ptr<AdapterEventStream>> live;
    for (auto& [path, weak] : event_streams_) {
      if (path != adapter) continue;
      if (auto stream = weak.lock()) live.push_back(std::move(stream));
    }
    for (auto& stream : live) push_adapter_event(*stream, event);
  }

  // For "/org/bluez/hci0/dev_X" this is "/org/bluez/hci0". Empty when no cached adapter matches;
  // emit then finds no stream registered under that path and the event goes nowhere.
  std::string adapter_of(const std::string& device) const {
    for (auto& path : paths_with(kAdapterIface)) {
      if (under(device, path)) return path;
    }
    return {};
  }

  static void on_manager_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                GVariant* params, gpointer self) {
    auto* bus = static_cast<Bus*>(self);
    const std::string name = signal;
    if (name == "InterfacesAdded" && g_variant_is_of_type(params, G_VARIANT_TYPE("(oa{sa{sv}})"))) {
      const gchar* path = nullptr;
      GVariant* interfaces = nullptr;
      g_variant_get(params, "(&o@a{sa{sv}})", &path, &interfaces);
      // BlueZ may add further interfaces to a device it already announced, so only a first Device1
      // counts as a discovery. This has to be decided before add_interfaces, after which has()
      // would be true in either case.
      GVariant* device_props = g_variant_lookup_value(interfaces, kDeviceIface, nullptr);
      const bool device = device_props != nullptr && !bus->has(path, kDeviceIface);
      if (device_props) g_variant_unref(device_props);
      bus->add_interfaces(path, interfaces);
      g_variant_unref(interfaces);
      // Announced after the cache is filled, so a listener that looks the device up will find it.
      if (device) bus->device_added(path);
    } else if (name == "InterfacesRemoved" && g_variant_is_of_type(params, G_VARIANT_TYPE("(oas)"))) {
      const gchar* path = nullptr;
      GVariantIter* names = nullptr;
      g_variant_get(params, "(&oas)", &path, &names);
      const gchar* iface = nullptr;
      // Remembered here because the interfaces are erased inside the loop, while the events go out
      // after it.
      bool lost_device = false;
      bool lost_adapter = false;
      while (g_variant_iter_next(names, "&s", &iface)) {
        const std::string removed = iface;
        if (removed == kDeviceIface) {
          lost_device = bus->has(path, kDeviceIface);
          bus->link_lost(path);
        }
        // Asks the cache before the erase below; the `||` keeps an earlier hit when more
        // interfaces follow in the same signal.
        lost_adapter = lost_adapter || (removed == kAdapterIface && bus->has(path, kAdapterIface));
        auto object = bus->objects_.find(path);
        if (object != bus->objects_.end()) object->second.erase(iface);
      }
      g_variant_iter_free(names);
      // An object without interfaces is removed, or the map would keep an empty entry for each
      // device that has gone.
      if (auto object = bus->objects_.find(path); object != bus->objects_.end() && object->second.empty()) {
        bus->objects_.erase(object);
      }
      // Sent last, when the cache no longer lists the device or adapter.
      if (lost_device) bus->device_gone(path);
      if (lost_adapter) bus->adapter_gone(path);
    }
  }

  // A device object that disappears ends its links as a link loss does.
  void device_gone(const std::string& device) {
    AdapterEvent event;
    event.kind = AdapterEventKind::device_disconnected;
    event.peripheral = identifier_for_path(device);
    // Compares with each stream's own adapter path and does not use emit with adapter_of: when an
    // adapter or BlueZ itself has gone, the adapter is already out of the cache and adapter_of
    // would return an empty path.
    for (auto& [adapter, weak] : event_streams_) {
      if (!under(device, adapter)) continue;
      if (auto stream = weak.lock()) push_adapter_event(*stream, event);
    }
  }

  // BlueZ need not report the devices of a removed adapter: they go with it.
  void adapter_gone(const std::string& adapter) {
    std::vector<std::string> devices;
    // Erases everything below the adapter, services and characteristics included, and notes which
    // objects were devices. Links are ended in a second pass, so the map is not changed or read by
    // others during the walk. erase() returns the next iterator, hence the increment only for
    // entries that stay.
    for (auto it = objects_.begin(); it != objects_.end();) {
      if (!under(it->first, adapter)) {
        ++it;
        continue;
      }
      if (it->second.count(kDeviceIface) != 0) devices.push_back(it->first);
      it = objects_.erase(it);
    }
    for (auto& device : devices) {
      link_lost(device);
      device_gone(device);
    }
  }

  static void on_properties_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                   GVariant* params, gpointer self) {
    // g_variant_get requires the exact type of its format string, so a signal of another shape is
    // ignored here.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    auto* bus = static_cast<Bus*>(self);
    const gchar* iface = nullptr;
    GVariant* changed = nullptr;
    GVariantIter* invalidated = nullptr;
    g_variant_get(params, "(&s@a{sv}as)", &iface, &changed, &invalidated);
    auto object = bus->objects_.find(path);
    // Changes to an unknown object are ignored: the load or InterfacesAdded brings its properties
    // along when it becomes known.
    if (object != bus->objects_.end()) {
      auto& props = object->second[iface];
      merge_properties(props, changed);
      const gchar* name = nullptr;
      while (g_variant_iter_next(invalidated, "&s", &name)) props.erase(name);
      // Runs after the merge because discovering() reads the cache. Only `changed` is passed on:
      // an invalidated property leaves the cache without an event.
      bus->properties_changed(path, iface, changed);
    }
    g_variant_iter_free(invalidated);
    g_variant_unref(changed);
  }

  static void on_owner_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* params, gpointer self) {
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // An empty new owner means that BlueZ has left the bus. The arrival of a new owner needs no
    // action here, since the next adapters() call builds a new Bus.
    if (new_owner == nullptr || *new_owner == '\0') static_cast<Bus*>(self)->owner_gone();
  }

  void add_interfaces(const std::string& path, GVariant* interfaces) {
    GVariantIter iter;
    g_variant_iter_init(&iter, interfaces);
    const gchar* iface = nullptr;
    GVariant* props = nullptr;
    while (g_variant_iter_next(&iter, "{&s@a{sv}}", &iface, &props)) {
      // operator[] creates the object and the interface on first sight, even when the property
      // dictionary is empty.
      merge_properties(objects_[path][iface], props);
      g_variant_unref(props);
    }
  }

  void device_added(const std::string& path) {
    AdapterEvent event;
    event.kind = AdapterEventKind::device_discovered;
    event.peripheral = identifier_for_path(path);
    emit(adapter_of(path), event);
  }

  // Changes on other interfaces, such as a service, end in the cache and cause no event.
  void properties_changed(const std::string& path, const std::string& iface, GVariant* changed) {
    if (iface == kAdapterIface) return adapter_changed(path, changed);
    if (iface == kDeviceIface) return device_changed(path, changed);
    if (iface == kCharacteristicIface) return characteristic_changed(path, changed);
  }

  void adapter_changed(const std::string& path, GVariant* changed) {
    gboolean powered = FALSE;
    if (!g_variant_lookup(changed, "Powered", "b", &powered)) return;
    AdapterEvent event;
    event.kind = AdapterEventKind::adapter_state_update;
    // The same codes as BluezAdapter::state: 1 is on, 2 is off. The 0 used there, for no known
    // state, does not occur here.
    event.adapter_state = powered ? 1 : 2;
    emit(path, event);
  }

  bool discovering(const std::string& adapter) const {
    GVariant* value = property(adapter, kAdapterIface, "Discovering");
    if (value == nullptr) return false;
    const bool on = g_variant_get_boolean(value);
    g_variant_unref(value);
    return on;
  }

  // Turns one signal into events, property by property in the order of the dictionary. For example
  // a signal with Connected true and a new Name gives device_connected and then, after the loop,
  // one device_updated.
  void device_changed(const std::string& path, GVariant* changed) {
    const std::string adapter = adapter_of(path);
    const std::string identifier = identifier_for_path(path);
    auto make = [&](AdapterEventKind kind) {
      AdapterEvent event;
      event.kind = kind;
      event.peripheral = identifier;
      return event;
    };
    // Collects the properties without an event of their own, so that several of them lead to a
    // single device_updated.
    bool other = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, changed);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      // Releases the iterator's reference at the end of each round, whichever branch was taken.
      VariantRef hold(value);
      const std::string name = key;
      if (name == "Connected" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        if (g_variant_get_boolean(value)) {
          emit(adapter, make(AdapterEventKind::device_connected));
        } else {
          // Closes the notification streams before the event, so they have ended by the time a
          // listener hears of the disconnect.
          link_lost(path);
          emit(adapter, make(AdapterEventKind::device_disconnected));
        }
      } else if (name == "RSSI" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT16)) {
        auto event = make(AdapterEventKind::signal_strength_update);
        event.signal_strength = g_variant_get_int16(value);
        emit(adapter, event);
        // A device BlueZ already knew is reported again only through such updates.
        if (discovering(adapter)) emit(adapter, make(AdapterEventKind::device_updated));
      } else if (name == "UUIDs" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        auto event = make(AdapterEventKind::services_advertisement);
        event.services = uuids_of(value);
        emit(adapter, event);
      } else if (name == "ManufacturerData" && g_variant_is_of_type(value, G_VARIANT_TYPE("a{qv}"))) {
        auto event = make(AdapterEventKind::manufacturer_data_advertisement);
        GVariantIter entries;
        g_variant_iter_init(&entries, value);
        guint16 company = 0;
        GVariant* data = nullptr;
        while (g_variant_iter_next(&entries, "{qv}", &company, &data)) {
          // An entry whose data is not a byte array is left out, but the event is still sent with
          // the rest.
          if (g_variant_is_of_type(data, G_VARIANT_TYPE_BYTESTRING)) event.manufacturer_data[company] = bytes_of(data);
          g_variant_unref(data);
        }
        emit(adapter, event);
      } else if (name == "ServiceData" && g_variant_is_of_type(value, G_VARIANT_TYPE("a{sv}"))) {
        auto event = make(AdapterEventKind::service_data_advertisement);
        GVariantIter entries;
        g_variant_iter_init(&entries, value);
        const gchar* service = nullptr;
        GVariant* data = nullptr;
        while (g_variant_iter_next(&entries, "{&sv}", &service, &data)) {
          auto uuid = parse_uuid(service);
          if (uuid && g_variant_is_of_type(data, G_VARIANT_TYPE_BYTESTRING)) event.service_data[*uuid] = bytes_of(data);
          g_variant_unref(data);
        }
        emit(adapter, event);
      } else if (name == "ServicesResolved" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        // A change to false sends nothing and leaves the waiters in place for the next true.
        if (g_variant_get_boolean(value)) {
          emit(adapter, make(AdapterEventKind::device_services_modified));
          // Takes the list out of the map before calling anyone: a waiter that registers again
          // starts a new list and does not alter the one being walked.
          auto waiters = std::move(resolved_waiters_[path]);
          resolved_waiters_.erase(path);
          for (auto& waiter : waiters) waiter();
        }
      } else {
        other = true;
      }
    }
    if (other) emit(adapter, make(AdapterEventKind::device_updated));
  }

  void characteristic_changed(const std::string& path, GVariant* changed) {
    if (notifying_.count(path) == 0) return;
    GVariant* value = g_variant_lookup_value(changed, "Value", G_VARIANT_TYPE_BYTESTRING);
    if (value == nullptr) return;
    VariantRef hold(value);
    std::string device;
    // The signal names only the characteristic's path; its device is the one, among those with
    // streams, that lies above it. Without such a device nobody is listening.
    for (auto& [device_path, streams] : notification_streams_) {
      if (under(path, device_path)) device = device_path;
    }
    if (device.empty()) return;
    // Receivers know characteristics by UUID, not by object path. A value whose characteristic or
    // service cannot be identified is dropped.
    auto characteristic = characteristic_uuids(path);
    if (!characteristic) return;
    std::vector<std::shared_ptr<NotificationStream>> live;
    for (auto& weak : notification_streams_[device]) {
      if (auto stream = weak.lock()) live.push_back(std::move(stream));
    }
    for (auto& stream : live) stream->push(BleNotification{characteristic->first, characteristic->second, bytes_of(value)});
  }

 public:
  // (characteristic UUID, service UUID) of a characteristic object.
  std::optional<std::pair<Uuid, Uuid>> characteristic_uuids(const std::string& path) const {
    // The Service property holds the object path of the service, whose own UUID needs a second
    // lookup. Gives nullopt when any part is absent or does not parse, for instance while the
    // service object is not cached yet.
    GVariant* uuid = property(path, kCharacteristicIface, "UUID");
    GVariant* service = property(path, kCharacteristicIface, "Service");
    std::optional<std::pair<Uuid, Uuid>> out;
    if (uuid && service) {
      GVariant* service_uuid = property(g_variant_get_string(service, nullptr), kServiceIface, "UUID");
      auto c = parse_uuid(g_variant_get_string(uuid, nullptr));
      auto s = service_uuid ? parse_uuid(g_variant_get_string(service_uuid, nullptr)) : std::nullopt;
      if (c && s) out = std::make_pair(*c, *s);
      if (service_uuid) g_variant_unref(service_uuid);
    }
    if (uuid) g_variant_unref(uuid);
    if (service) g_variant_unref(service);
    return out;
  }

 private:
  // Forgets all that depends on the connection: waiters, streams and notifying marks. After a
  // reconnect, a characteristic has to be subscribed again before its values are passed on.
  void link_lost(const std::string& device) {
    resolved_waiters_.erase(device);  // their time limits answer them
    // Moved out and erased before closing, so that code run by a close finds no trace of the old
    // link in the map.
    auto streams = std::move(notification_streams_[device]);
    notification_streams_.erase(device);
    for (auto it = notifying_.begin(); it != notifying_.end();) {
      it = under(*it, device) ? notifying_.erase(it) : std::next(it);
    }
    for (auto& weak : streams) {
      if (auto stream = weak.lock()) stream->close();
    }
  }

  void owner_gone() {
    gone_ = true;
    // The paths are copied before the cache is emptied, since device_gone still needs them.
    const auto devices = paths_with(kDeviceIface);
    objects_.clear();
    for (auto& device : devices) device_gone(device);
    // The disconnect events above are sent while the adapter streams are still open; closing them
    // first would leave no stream to carry the events.
    auto streams = std::move(event_streams_);
    for (auto& [path, weak] : streams) {
      if (auto stream = weak.lock()) stream->close();
    }
    for (auto& [device, list] : notification_streams_) {
      for (auto& weak : list) {
        if (auto stream = weak.lock()) stream->close();
      }
    }
    notification_streams_.clear();
    notifying_.clear();
  }

  GDBusConnection* connection_;
  GMainContext* context_;
  std::vector<guint> subscriptions_;
  // Object path to interface to property. The map is sorted by path, which gives paths_with its
  // order.
  std::map<std::string, Interfaces> objects_;
  bool gone_ = false;
  std::vector<std::pair<std::string, std::weak_ptr<AdapterEventStream>>> event_streams_;
  std::map<std::string, std::vector<std::weak_ptr<NotificationStream>>> notification_streams_;
  // Object paths of the characteristics for which StartNotify succeeded.
  std::set<std::string> notifying_;
  // By device path; filled by when_resolved, emptied when services are resolved or the link is
  // lost.
  std::map<std::string, std::vector<std::function<void()>>> resolved_waiters_;
};

using BusPtr = std::shared_ptr<Bus>;

// For calls whose reply carries nothing of interest. `success_errors` lists the remote error names
// that mean the wanted state already holds: Connect on a connected device answers
// AlreadyConnected, which is reported as success.
void unit_call(const BusPtr& bus, const std::string& path, const char* iface, const char* method, GVariant* params,
               GCancellable* cancellable, BleCallback<Unit> done, std::vector<std::string> success_errors = {}) {
  bus->call(path, iface, method, params, nullptr, cancellable,
            [done = std::move(done), success_errors = std::move(success_errors)](GVariant*, GError* error) {
              if (error == nullptr) return done(Unit{});
              const auto name = remote_error_name(error);
              if (std::find(success_errors.begin(), success_errors.end(), name) != success_errors.end()) {
                return done(Unit{});
              }
              done(Err(to_error(error)));
            });
}

// A handle without state of its own: several handles for one device share the Bus and behave
// alike. It may outlive the device object, in which case the cached questions fail with "device is
// gone".
class BluezPeripheral : public BlePeripheral {
 public:
  BluezPeripheral(BusPtr bus, std::string path) : bus_(std::move(bus)), path_(std::move(path)) {}

  std::string identifier() const override { return identifier_for_path(path_); }

  void properties(BleCallback<std::optional<PeripheralProperties>> done) override {
    // The task captures copies of the Bus and the path, not `this`, so the handle may be destroyed
    // before the task runs. The other methods that use invoke_on do the same.
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      if (!bus->has(path, kDeviceIface)) return done(Err(BleError{BleErrorKind::other, "device is gone"}));
      PeripheralProperties props;
      // A missing Name or UUIDs leaves that field at its default; it is not an error.
      if (GVariant* name = bus->property(path, kDeviceIface, "Name")) {
        props.local_name = std::string(g_variant_get_string(name, nullptr));
        g_variant_unref(name);
      }
      if (GVariant* uuids = bus->property(path, kDeviceIface, "UUIDs")) {
        props.services = uuids_of(uuids);
        g_variant_unref(uuids);
      }
      done(std::optional<PeripheralProperties>(std::move(props)));
    });
  }

  void connect(GCancellable* cancellable, BleCallback<Unit> done) override {
    unit_call(bus_, path_, kDeviceIface, "Connect", nullptr, cancellable, std::move(done),
              {"org.bluez.Error.AlreadyConnected"});
  }

  void disconnect(GCancellable* cancellable, BleCallback<Unit> done) override {
    unit_call(bus_, path_, kDeviceIface, "Disconnect", nullptr, cancellable, std::move(done),
              {"org.bluez.Error.NotConnected"});
  }

  // Answered from the cache, which signals keep current, so no call is made and the cancellable is
  // not needed.
  void is_connected(GCancellable*, BleCallback<bool> done) override {
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      GVariant* value = bus->property(path, kDeviceIface, "Connected");
      if (value == nullptr) return done(Err(BleError{BleErrorKind::other, "device is gone"}));
      const bool connected = g_variant_get_boolean(value);
      g_variant_unref(value);
      done(connected);
    });
  }

  // Sends no request: BlueZ discovers services by itself after a connect and reports the end
  // through ServicesResolved. There is no time limit here, so a caller that must not wait forever
  // needs its own.
  void discover_services(GCancellable*, BleCallback<Unit> done) override {
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      GVariant* value = bus->property(path, kDeviceIface, "ServicesResolved");
      const bool resolved = value != nullptr && g_variant_get_boolean(value);
      if (value) g_variant_unref(value);
      if (resolved) return done(Unit{});
      // Checking the flag and registering the waiter happen in one task on the context that
      // delivers signals, so the change to true cannot slip in between.
      bus->when_resolved(path, [done] { done(Unit{}); });
    });
  }

  // Reads the cache directly and not through invoke_on. The maps have no lock, so call this on the
  // Bus's context, and after discover_services has finished, when BlueZ has published the
  // characteristics.
  std::vector<BleCharacteristic> characteristics() override {
    std::vector<BleCharacteristic> out;
    for (auto& path : bus_->paths_with(kCharacteristicIface)) {
      if (!under(path, path_)) continue;
      auto uuids = bus_->characteristic_uuids(path);
      if (!uuids) continue;
      std::uint8_t bits = 0;
      if (GVariant* flags = bus_->property(path, kCharacteristicIface, "Flags")) {
        bits = property_bits(flags);
        g_variant_unref(flags);
      }
      out.push_back({uuids->first, uuids->second, bits});
    }
    // The cache is ordered by object path; sorting replaces that with the order that
    // characteristic_before defines.
    std::sort(out.begin(), out.end(), characteristic_before);
    return out;
  }

  // Only registers the stream; values start with subscribe. Ask for the stream first, as a value
  // that arrives without one is dropped. The Bus keeps a weak reference, so the receiver must hold
  // on to the stream.
  void notifications(GCancellable*, BleCallback<std::shared_ptr<NotificationStream>> done) override {
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      auto stream = std::make_shared<NotificationStream>();
      bus->add_notification_stream(path, stream);
      done(stream);
    });
  }

  void subscribe(const BleCharacteristic& characteristic, GCancellable* cancellable, BleCallback<Unit> done) override {
    auto path = find(characteristic);
    if (!path) return fail_later(std::move(done));
    auto bus = bus_;
    // The mark is set only on success and before `done` runs, so values are passed on from the
    // moment the caller learns of it. An InProgress answer counts as success and sets the mark as
    // well.
    unit_call(bus_, *path, kCharacteristicIface, "StartNotify", nullptr, cancellable,
              [bus, path = *path, done = std::move(done)](Result<Unit, BleError> r) {
                if (r) bus->mark_notifying(path);
                done(std::move(r));
              },
              {"org.bluez.Error.InProgress"});
  }

  void read(const BleCharacteristic& characteristic, GCancellable* cancellable, BleCallback<Bytes> done) override {
    auto path = find(characteristic);
    if (!path) return fail_later(std::move(done));
    // ReadValue requires an options dictionary; an empty one reads with the defaults. The new
    // variant is floating and is consumed by the call.
    GVariant* params = g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    bus_->call(*path, kCharacteristicIface, "ReadValue", params, G_VARIANT_TYPE("(ay)"), cancellable,
               [done = std::move(done)](GVariant* reply, GError* error) {
                 if (error) return done(Err(to_error(error)));
                 // The reply type given above guarantees a tuple holding one byte array, which is
                 // what bytes_of needs.
                 GVariant* value = g_variant_get_child_value(reply, 0);
                 Bytes bytes = bytes_of(value);
                 g_variant_unref(value);
                 done(std::move(bytes));
               });
  }

  void write(const BleCharacteristic& characteristic, Bytes value, GCancellable* cancellable,
             BleCallback<Unit> done) override {
    auto path = find(characteristic);
    if (!path) return fail_later(std::move(done));
    // Copies the bytes, so `value` may go out of scope while the call is still under way.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // Asks for a write with response, so success means that the device has acknowledged the value.
    g_variant_builder_add(&options, "{sv}", "type", g_variant_new_string("request"));
    unit_call(bus_, *path, kCharacteristicIface, "WriteValue", g_variant_new("(@ay@a{sv})", data, g_variant_builder_end(&options)),
              cancellable, std::move(done));
  }

 private:
  // Compares the service as well as the characteristic, because the same characteristic UUID may
  // occur in two services. With equal pairs the first by object path wins. Like characteristics(),
  // it reads the cache on the calling thread.
  std::optional<std::string> find(const BleCharacteristic& wanted) const {
    for (auto& path : bus_->paths_with(kCharacteristicIface)) {
      if (!under(path, path_)) continue;
      auto uuids = bus_->characteristic_uuids(path);
      if (uuids && uuids->first == wanted.uuid && uuids->second == wanted.service) return path;
    }
    return std::nullopt;
  }

  template <class T>
  void fail_later(BleCallback<T> done) {
    // Goes through invoke_on like the cached answers, so `done` is run by the same route whether
    // or not the characteristic exists.
    invoke_on(bus_->context(), [done = std::move(done)] { done(Err(BleError{BleErrorKind::other, "no such characteristic"})); });
  }

  BusPtr bus_;
  std::string path_;
};

// A handle for one adapter path, built like BluezPeripheral: state and listings come from the
// cache, scanning goes to BlueZ.
class BluezAdapter : public BleAdapter {
 public:
  BluezAdapter(BusPtr bus, std::string path) : bus_(std::move(bus)), path_(std::move(path)) {}

  void state(GCancellable*, BleCallback<int> done) override {
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      GVariant* powered = bus->property(path, kAdapterIface, "Powered");
      // No cached Powered property, for instance after the adapter was removed, gives 0 and not an
      // error.
      if (powered == nullptr) return done(0);
      const bool on = g_variant_get_boolean(powered);
      g_variant_unref(powered);
      done(on ? 1 : 2);
    });
  }

  // The stream carries what happens from now on. Devices already in the cache are not replayed;
  // peripherals() lists those.
  void events(GCancellable*, BleCallback<std::shared_ptr<AdapterEventStream>> done) override {
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      auto stream = std::make_shared<AdapterEventStream>();
      bus->add_event_stream(path, stream);
      done(stream);
    });
  }

  // Two calls in a row: the filter has to be in place before discovery starts, and if setting it
  // fails, discovery is not started.
  void start_scan(std::vector<Uuid> services, GCancellable* cancellable, BleCallback<Unit> done) override {
    GVariantBuilder uuids;
    g_variant_builder_init(&uuids, G_VARIANT_TYPE_STRING_ARRAY);
    for (auto& service : services) g_variant_builder_add(&uuids, "s", service.to_string().c_str());
    GVariantBuilder filter;
    g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&filter, "{sv}", "UUIDs", g_variant_builder_end(&uuids));
    // Limits the scan to Low Energy; classic Bluetooth devices are left out.
    g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
    auto bus = bus_;
    auto path = path_;
    // The second call is made after start_scan has returned, when the caller may have released the
    // cancellable, so a reference is kept for it.
    GCancellable* held = cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
    unit_call(bus_, path_, kAdapterIface, "SetDiscoveryFilter", g_variant_new("(@a{sv})", g_variant_builder_end(&filter)),
              cancellable, [bus, path, held, done = std::move(done)](Result<Unit, BleError> set) {
                // Adopts that reference, so it is released on the failure path as well as after
                // StartDiscovery has been sent.
                GObjectRef<GCancellable> cancel(held);
                if (!set) return done(std::move(set));
                // An InProgress answer means that discovery is already running and counts as
                // success.
                unit_call(bus, path, kAdapterIface, "StartDiscovery", nullptr, cancel.ptr, done,
                          {"org.bluez.Error.InProgress"});
              });
  }

  // No error name counts as success here, so whatever BlueZ objects to is reported to the caller.
  void stop_scan(GCancellable* cancellable, BleCallback<Unit> done) override {
    unit_call(bus_, path_, kAdapterIface, "StopDiscovery", nullptr, cancellable, std::move(done));
  }

  // A snapshot with new handle objects on each call; compare devices by identifier(), not by
  // pointer.
  void peripherals(GCancellable*, BleCallback<std::vector<PeripheralPtr>> done) override {
    auto bus = bus_;
    auto path = path_;
    invoke_on(bus_->context(), [bus, path, done = std::move(done)] {
      std::vector<PeripheralPtr> out;
      for (auto& device : bus->paths_with(kDeviceIface)) {
        if (under(device, path)) out.push_back(std::make_shared<BluezPeripheral>(bus, device));
      }
      done(std::move(out));
    });
  }

  // Searches the devices of the whole Bus; path_ plays no part. The object path contains the
  // adapter, so one physical device seen by two adapters has two different identifiers.
  void peripheral(const std::string& identifier, BleCallback<PeripheralPtr> done) override {
    auto bus = bus_;
    invoke_on(bus_->context(), [bus, identifier, done = std::move(done)] {
      auto path = bus->device_path(identifier);
      if (!path) return done(Err(BleError{BleErrorKind::other, "unknown peripheral"}));
      done(PeripheralPtr(std::make_shared<BluezPeripheral>(bus, *path)));
    });
  }

 private:
  BusPtr bus_;
  std::string path_;
};

// Owns the current Bus and replaces it when BlueZ has gone. Shared ownership lets a pending
// adapters() call keep the central alive until it is answered.
class BluezCentral : public BleCentral, public std::enable_shared_from_this<BluezCentral> {
 public:
  explicit BluezCentral(BluezOptions options) : options_(std::move(options)) {}

  void adapters(GCancellable* cancellable, BleCallback<std::vector<AdapterPtr>> done) override {
    // Handles made earlier keep the old Bus alive, but new ones get a fresh connection and cache.
    if (bus_ && bus_->gone()) bus_.reset();
    // Passed as a raw pointer because it travels through C callbacks; each receiver wraps it in a
    // smart pointer at once, which then frees it on every path.
    auto* heap = new Step{shared_from_this(), std::move(done),
                          cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr};
    if (bus_) {
      return invoke_on(bus_->context(), [heap] { list(std::unique_ptr<Step>(heap)); });
    }
    auto connected = [](GObject*, GAsyncResult* result, gpointer data) {
      std::unique_ptr<Step> step(static_cast<Step*>(data));
      GError* error = nullptr;
      // The finish function has to match the call that started the request, so this test must stay
      // the same as the one below.
      GDBusConnection* connection = step->self->options_.bus_address.empty()
                                        ? g_bus_get_finish(result, &error)
                                        : g_dbus_connection_new_for_address_finish(result, &error);
      if (connection == nullptr) return step->fail(error);
      // The context on which this callback runs, and where the signal subscriptions made next will
      // deliver. The Bus takes its own reference, so this one is dropped right after.
      GMainContext* context = g_main_context_ref_thread_default();
      step->bus = std::make_shared<Bus>(connection, context);
      g_main_context_unref(context);
      step->bus->watch();
      load_objects(std::move(step));
    };
    if (options_.bus_address.empty()) {
      // Without an address the shared connection to the system bus is used, which is where BlueZ
      // registers its name.
      g_bus_get(G_BUS_TYPE_SYSTEM, heap->cancellable, connected, heap);
    } else {
      // A connection of its own to the given address. MESSAGE_BUS_CONNECTION makes GDBus register
      // with the bus daemon, which a client has to do before it may send calls to other names.
      g_dbus_connection_new_for_address(
          options_.bus_address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, heap->cancellable, connected, heap);
    }
  }

 private:
  // All that one adapters() call needs until it is answered. It holds its own reference to the
  // cancellable and keeps the central alive.
  struct Step {
    std::shared_ptr<BluezCentral> self;
    BleCallback<std::vector<AdapterPtr>> done;
    GCancellable* cancellable;
    // The Bus under construction. It becomes the central's bus_ only once the tree is loaded, so a
    // failed attempt leaves the central as it was.
    BusPtr bus;

    ~Step() {
      if (cancellable) g_object_unref(cancellable);
    }
    // Takes ownership of the error: it is converted first, then freed.
    void fail(GError* error) {
      auto e = to_error(error);
      if (error) g_error_free(error);
      done(Err(std::move(e)));
    }
  };

  // Reads the object tree once signals are watched, so that nothing is missed in between. A refusal
  // of this call is the permission-denied outcome; no BlueZ on the bus means no adapter.
  static void load_objects(std::unique_ptr<Step> step) {
    // Both are read before the call because the lambda's capture releases `step`, and the order in
    // which arguments are evaluated is not fixed.
    auto bus = step->bus;
    GCancellable* cancellable = step->cancellable;
    bus->call("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
              G_VARIANT_TYPE("(a{oa{sa{sv}}})"), cancellable,
              [step = std::shared_ptr<Step>(step.release())](GVariant* reply, GError* error) {
                if (error) {
                  // The two ways the bus reports that nobody owns the name. bus_ stays unset, so
                  // the next adapters() call tries again from the start.
                  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
                    return step->done(std::vector<AdapterPtr>{});
                  }
                  return step->done(Err(to_error(error)));
                }
                step->bus->load(reply);
                step->self->bus_ = step->bus;
                list_on(*step);
              });
  }

  // Holds the Step until the answer has been given and frees it afterwards.
  static void list(std::unique_ptr<Step> step) { list_on(*step); }

  // Lists from the central's bus_, so that must be set first. Handles come in path order, hci0
  // before hci1, and the list is empty when BlueZ has no adapter.
  static void list_on(Step& step) {
    auto bus = step.self->bus_;
    std::vector<AdapterPtr> adapters;
    for (auto& path : bus->paths_with(kAdapterIface)) adapters.push_back(std::make_shared<BluezAdapter>(bus, path));
    step.done(std::move(adapters));
  }

  BluezOptions options_;
  // Null until a tree has been loaded. The handles share it, so the connection lasts as long as
  // any of them.
  BusPtr bus_;
};

}  // namespace

// Makes no connection yet; that happens in the first adapters() call.
std::shared_ptr<BleCentral> make_bluez_central(BluezOptions options) {
  return std::make_shared<BluezCentral>(std::move(options));
}

}  // namespace corvanta::platform
