'''NetworkManager mock for the `nm` wireless back end's tests.

python-dbusmock's "networkmanager" template, extended with what the back end reads and calls and
the stock template lacks: a Wi-Fi device's active access point and last-scan stamp, device
disconnect, scan requests that are counted, AddAndActivateConnection2 with volatile connections
(forgotten when they go down, as NetworkManager does), access points with arbitrary SSID bytes,
and saved profiles. Load with: python3 -m dbusmock --system --template THIS_FILE
'''

import time
import uuid

import dbus
import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.templates import networkmanager as stock
# The stock template's D-Bus methods (AddWiFiDevice, AddEthernetDevice, ...) come with it.
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

FLAG_UNSAVED = 0x1
FLAG_VOLATILE = 0x4
AP_SEC_PSK = 0x188  # pairwise CCMP, group CCMP, key management PSK


def boottime_ms():
    return int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000)


def load(mock, parameters):
    stock.load(mock, parameters)
    manager = dbusmock.get_object(stock.MANAGER_OBJ)
    manager.AddMethods(stock.MANAGER_IFACE, [
        ('AddAndActivateConnection2', 'a{sa{sv}}ooa{sv}', 'ooa{sv}', add_and_activate2),
        ('ActivateConnection', 'ooo', 'o', activate),
    ])
    mock.last_persist = ''


def _emit_changed(obj, iface, props):
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                   [iface, dbus.Dictionary(props, signature='sv'), dbus.Array([], signature='s')])


def _set(obj, iface, props):
    for name, value in props.items():
        obj.props[iface][name] = value
    _emit_changed(obj, iface, props)


def _add_connection(settings, unsaved, flags):
    '''A Settings.Connection object, announced with all its properties.'''
    settings_obj = dbusmock.get_object(stock.SETTINGS_OBJ)
    main = settings_obj.Get(stock.SETTINGS_IFACE, 'Connections')
    count = 0
    while dbus.ObjectPath(f'{stock.SETTINGS_OBJ}/{count}') in main:
        count += 1
    path = f'{stock.SETTINGS_OBJ}/{count}'
    settings_obj.AddObject(path, stock.CSETTINGS_IFACE,
                           {'Unsaved': dbus.Boolean(unsaved), 'Flags': dbus.UInt32(flags),
                            'Filename': ''},
                           [('Delete', '', '', 'self.ConnectionDelete(self)'),
                            ('GetSettings', '', 'a{sa{sv}}', 'ret = self.ConnectionGetSettings(self)'),
                            ('GetSecrets', 's', 'a{sa{sv}}', 'ret = self.ConnectionGetSecrets(self, args[0])'),
                            ('Update', 'a{sa{sv}}', '', 'self.ConnectionUpdate(self, args[0])')])
    obj = dbusmock.get_object(path)
    obj.settings = settings
    obj.connection_path = path
    obj.ConnectionDelete = stock.ConnectionDelete
    obj.ConnectionGetSettings = stock.ConnectionGetSettings
    obj.ConnectionGetSecrets = stock.ConnectionGetSecrets
    obj.ConnectionUpdate = stock.ConnectionUpdate
    settings_obj.object_manager_emit_added(path)
    main.append(dbus.ObjectPath(path))
    _set(settings_obj, stock.SETTINGS_IFACE, {'Connections': main})
    settings_obj.EmitSignal(stock.SETTINGS_IFACE, 'NewConnection', 'o', [path])
    return path


def _remove_connection(path):
    settings_obj = dbusmock.get_object(stock.SETTINGS_OBJ)
    main = settings_obj.Get(stock.SETTINGS_IFACE, 'Connections')
    if dbus.ObjectPath(path) in main:
        main.remove(dbus.ObjectPath(path))
        _set(settings_obj, stock.SETTINGS_IFACE, {'Connections': main})
    settings_obj.EmitSignal(stock.SETTINGS_IFACE, 'ConnectionRemoved', 'o', [path])
    dbusmock.get_object(path).EmitSignal(stock.CSETTINGS_IFACE, 'Removed', '', [])
    settings_obj.object_manager_emit_removed(path)
    settings_obj.RemoveObject(path)


def _activate(conn_path, dev_path, ap_path):
    '''Makes `conn_path` the device's activated connection on access point `ap_path`.'''
    manager = dbusmock.get_object(stock.MANAGER_OBJ)
    dev = dbusmock.get_object(dev_path)
    if str(dev.Get(stock.DEVICE_IFACE, 'ActiveConnection')) != '/':
        _deactivate(dev_path)
    conn = dbusmock.get_object(conn_path)
    active = manager.Get(stock.MANAGER_IFACE, 'ActiveConnections')
    count = 0
    while dbus.ObjectPath(f'/org/freedesktop/NetworkManager/ActiveConnection/{count}') in active:
        count += 1
    path = f'/org/freedesktop/NetworkManager/ActiveConnection/{count}'
    settings = conn.settings['connection']
    manager.AddObject(path, stock.ACTIVE_CONNECTION_IFACE, {
        'Devices': dbus.Array([dbus.ObjectPath(dev_path)], signature='o'),
        'Default6': False, 'Default': True, 'Vpn': False,
        'Type': settings['type'], 'Id': settings['id'], 'Uuid': settings['uuid'],
        'Connection': dbus.ObjectPath(conn_path),
        'SpecificObject': dbus.ObjectPath(ap_path),
        'Master': dbus.ObjectPath('/'),
        'State': dbus.UInt32(stock.NMActiveConnectionState.NM_ACTIVE_CONNECTION_STATE_ACTIVATED),
        'StateFlags': dbus.UInt32(0),
    }, [])
    manager.object_manager_emit_added(path)
    active.append(dbus.ObjectPath(path))
    _set(manager, stock.MANAGER_IFACE, {'ActiveConnections': active})
    old = dev.Get(stock.DEVICE_IFACE, 'State')
    _set(dev, stock.DEVICE_IFACE, {
        'ActiveConnection': dbus.ObjectPath(path),
        'State': dbus.UInt32(stock.DeviceState.ACTIVATED),
        'StateReason': (dbus.UInt32(stock.DeviceState.ACTIVATED), dbus.UInt32(0))})
    _set(dev, stock.WIRELESS_DEVICE_IFACE, {'ActiveAccessPoint': dbus.ObjectPath(ap_path)})
    dev.EmitSignal(stock.DEVICE_IFACE, 'StateChanged', 'uuu',
                   [dbus.UInt32(stock.DeviceState.ACTIVATED), old, dbus.UInt32(0)])
    return path


def _deactivate(dev_path):
    '''Takes the device's connection down; a volatile connection goes with it.'''
    manager = dbusmock.get_object(stock.MANAGER_OBJ)
    dev = dbusmock.get_object(dev_path)
    path = str(dev.Get(stock.DEVICE_IFACE, 'ActiveConnection'))
    if path == '/':
        return False
    conn_path = str(dbusmock.get_object(path).Get(stock.ACTIVE_CONNECTION_IFACE, 'Connection'))
    old = dev.Get(stock.DEVICE_IFACE, 'State')
    _set(dev, stock.DEVICE_IFACE, {
        'ActiveConnection': dbus.ObjectPath('/'),
        'State': dbus.UInt32(stock.DeviceState.DISCONNECTED),
        'StateReason': (dbus.UInt32(stock.DeviceState.DISCONNECTED), dbus.UInt32(0))})
    _set(dev, stock.WIRELESS_DEVICE_IFACE, {'ActiveAccessPoint': dbus.ObjectPath('/')})
    dev.EmitSignal(stock.DEVICE_IFACE, 'StateChanged', 'uuu',
                   [dbus.UInt32(stock.DeviceState.DISCONNECTED), old, dbus.UInt32(0)])
    active = manager.Get(stock.MANAGER_IFACE, 'ActiveConnections')
    active.remove(dbus.ObjectPath(path))
    _set(manager, stock.MANAGER_IFACE, {'ActiveConnections': active})
    manager.object_manager_emit_removed(path)
    manager.RemoveObject(path)
    conn = dbusmock.get_object(conn_path)
    if conn.Get(stock.CSETTINGS_IFACE, 'Flags') & FLAG_VOLATILE:
        _remove_connection(conn_path)
    return True


def _find_ap(dev_path, ssid):
    for ap_path in dbusmock.get_object(dev_path).access_points:
        if bytes(dbusmock.get_object(ap_path).Get(stock.ACCESS_POINT_IFACE, 'Ssid')) == ssid:
            return ap_path
    return None


def add_and_activate2(self, settings, dev_path, ap_path, options):
    persist = str(options.get('persist', 'disk'))
    dbusmock.get_object(MAIN_OBJ).last_persist = persist
    ssid = bytes(settings['802-11-wireless']['ssid'])
    if str(ap_path) == '/':
        ap_path = _find_ap(dev_path, ssid)
    if not ap_path:
        raise dbus.exceptions.DBusException('no access point of that SSID',
                                            name='org.freedesktop.NetworkManager.UnknownConnection')
    flags = {'disk': 0, 'memory': FLAG_UNSAVED, 'volatile': FLAG_UNSAVED | FLAG_VOLATILE}[persist]
    conn_path = _add_connection(settings, persist != 'disk', flags)
    active = _activate(conn_path, str(dev_path), str(ap_path))
    return (dbus.ObjectPath(conn_path), dbus.ObjectPath(active), dbus.Dictionary({}, signature='sv'))


def activate(self, conn_path, dev_path, specific):
    ssid = bytes(dbusmock.get_object(conn_path).settings['802-11-wireless']['ssid'])
    ap_path = str(specific) if str(specific) != '/' else _find_ap(str(dev_path), ssid)
    if not ap_path:
        raise dbus.exceptions.DBusException('network not in range',
                                            name='org.freedesktop.NetworkManager.UnknownDevice')
    return dbus.ObjectPath(_activate(str(conn_path), str(dev_path), ap_path))


def _disconnect(dev):
    if not _deactivate(dev.__dbus_object_path__):
        raise dbus.exceptions.DBusException('This device is not active',
                                            name='org.freedesktop.NetworkManager.Device.NotActive')


def _request_scan(dev, _options):
    dev.scan_requests += 1


@dbus.service.method(MOCK_IFACE, in_signature='ssss', out_signature='s')
def AddWirelessDevice(self, name, iface, driver, hw_address):
    '''A managed Wi-Fi device with the properties the back end reads; last scan just now.'''
    path = stock.AddWiFiDevice(self, name, iface, stock.DeviceState.DISCONNECTED)
    dev = dbusmock.get_object(path)
    dev.scan_requests = 0
    dev.AddMethods(stock.DEVICE_IFACE, [('Disconnect', '', '', _disconnect)])
    dev.AddMethods(stock.WIRELESS_DEVICE_IFACE, [('RequestScan', 'a{sv}', '', _request_scan)])
    dev.props[stock.WIRELESS_DEVICE_IFACE]['ActiveAccessPoint'] = dbus.ObjectPath('/')
    dev.props[stock.WIRELESS_DEVICE_IFACE]['LastScan'] = dbus.Int64(boottime_ms())
    _set(dev, stock.WIRELESS_DEVICE_IFACE, {
        'HwAddress': dbus.String(hw_address), 'PermHwAddress': dbus.String(hw_address),
        'ActiveAccessPoint': dbus.ObjectPath('/'), 'LastScan': dbus.Int64(boottime_ms())})
    _set(dev, stock.DEVICE_IFACE, {'Driver': dbus.String(driver)})
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ssayyub', out_signature='s')
def AddNetwork(self, dev_path, name, ssid, mode, strength, secured):
    '''An access point with SSID bytes `ssid`; `mode` 1 ad hoc, 2 infrastructure.'''
    dev = dbusmock.get_object(dev_path)
    path = '/org/freedesktop/NetworkManager/AccessPoint/' + name
    security = AP_SEC_PSK if secured else 0
    self.AddObject(path, stock.ACCESS_POINT_IFACE, {
        'Ssid': dbus.ByteArray(bytes(ssid)),
        'HwAddress': dbus.String(f'02:00:00:00:{len(dev.access_points) % 256:02X}:01'),
        'Flags': dbus.UInt32(1 if secured else 0),
        'WpaFlags': dbus.UInt32(security), 'RsnFlags': dbus.UInt32(security),
        'LastSeen': dbus.Int32(1), 'Frequency': dbus.UInt32(2412),
        'MaxBitrate': dbus.UInt32(54000), 'Mode': dbus.UInt32(mode),
        'Strength': dbus.Byte(strength)}, [])
    self.object_manager_emit_added(path)
    dev.access_points.append(path)
    aps = dev.Get(stock.WIRELESS_DEVICE_IFACE, 'AccessPoints')
    aps.append(dbus.ObjectPath(path))
    _set(dev, stock.WIRELESS_DEVICE_IFACE, {'AccessPoints': aps})
    dev.EmitSignal(stock.WIRELESS_DEVICE_IFACE, 'AccessPointAdded', 'o', [path])
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sayb', out_signature='s')
def AddSavedProfile(self, name, ssid, secured):
    '''A stored Wi-Fi profile.'''
    settings = {
        'connection': {'id': name, 'uuid': str(uuid.uuid4()), 'type': '802-11-wireless',
                       'timestamp': dbus.UInt64(1374828522)},
        '802-11-wireless': {'ssid': dbus.ByteArray(bytes(ssid)), 'mode': 'infrastructure'},
    }
    if secured:
        settings['802-11-wireless-security'] = {'key-mgmt': 'wpa-psk'}
    return _add_connection(settings, False, 0)


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def ConnectDevice(self, dev_path, ap_path):
    '''Puts the device on the access point with a volatile connection, as a discovery join.'''
    ssid = dbusmock.get_object(ap_path).Get(stock.ACCESS_POINT_IFACE, 'Ssid')
    settings = {'connection': {'id': 'joined', 'uuid': str(uuid.uuid4()), 'type': '802-11-wireless'},
                '802-11-wireless': {'ssid': dbus.ByteArray(bytes(ssid))}}
    _activate(_add_connection(settings, True, FLAG_UNSAVED | FLAG_VOLATILE), dev_path, ap_path)


@dbus.service.method(MOCK_IFACE, in_signature='sx', out_signature='')
def SetLastScan(self, dev_path, age_ms):
    dev = dbusmock.get_object(dev_path)
    _set(dev, stock.WIRELESS_DEVICE_IFACE, {'LastScan': dbus.Int64(boottime_ms() - age_ms)})


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='u')
def ScanRequests(self, dev_path):
    return dbus.UInt32(dbusmock.get_object(dev_path).scan_requests)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='s')
def LastPersist(self):
    return self.last_persist


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(sbu)')
def SavedConnections(self):
    '''Every connection in the settings: (id, unsaved, flags).'''
    out = []
    for path in dbusmock.get_object(stock.SETTINGS_OBJ).Get(stock.SETTINGS_IFACE, 'Connections'):
        obj = dbusmock.get_object(path)
        props = obj.props[stock.CSETTINGS_IFACE]
        out.append((str(obj.settings['connection']['id']), bool(props.get('Unsaved', False)),
                    dbus.UInt32(props.get('Flags', 0))))
    return dbus.Array(out, signature='(sbu)')
