"use strict";
// The OPC UA server the client's tests talk to, on 127.0.0.1 at a free port.
//
//   node server.js --pki <folder> [--port N] [--faults] [--secure-only] [--bench N]
//
// Prints "listening <port>" once it takes connections (on --port, or a free
// one); ends on SIGTERM or when its standard input closes (so a test that
// dies takes its server with it). Its applicationUri is
// "urn:corvane:test-server", its name "Corvane test server".
//
// Its address space, in namespace 2 (the item IDs are the dotted paths):
//   Line1 (folder): Temp, Double (3.25), Float, Int32 (-7), Boolean (true),
//                   String ("Тест"), DateTime, ReadOnly (read-only double),
//                   Counter (an Int32 that counts every 100 ms),
//                   Wave (a double from 0 to 100 and back in 10 s, every 100 ms),
//                   Bad (the float 1.25 with the status Bad), Uncertain (the
//                   float 2.5 with the status Uncertain), WriteOnly (a double
//                   that cannot be read)
//   Line2 (folder): Setpoint (double), Mode (string), Value00 ... Value39
//   Control (folder), what a test asks of the server by writing:
//     Flood (boolean): while true, Flood.F000 ... Flood.F199 count every 10 ms
//     CloseSessions (boolean): true closes every session (the sockets stay)
//     Create (string): a name makes the variable "ns=2;s=<name>", an Int32
//                      that counts every 100 ms
// --faults adds Line1.Stall and Line1.Drop: the reply to a read of either is
// cut in half, then the server sends nothing more on that connection (Stall)
// or closes it (Drop).
// --secure-only offers endpoints with signing and encryption only.
// --bench N adds Bench.B0000 ... : N doubles, each set to the server's clock
// (milliseconds since 1970) every 100 ms.

const net = require("net");
const path = require("path");
const fs = require("fs");

function option(name) {
    const at = process.argv.indexOf(name);
    return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : undefined;
}
const pki = option("--pki");
const fixedPort = option("--port") ? Number(option("--port")) : 0;
const benchItems = option("--bench") ? Number(option("--bench")) : 0;
const faults = process.argv.includes("--faults");
const secureOnly = process.argv.includes("--secure-only");
if (!pki) {
    process.stderr.write("usage: node server.js --pki <folder> [--port N] [--faults] [--secure-only] [--bench N]\n");
    process.exit(2);
}

// The traps: the next reply after a read of Line1.Stall or Line1.Drop goes out cut in half.
let armed = null;
if (faults) {
    const write = net.Socket.prototype.write;
    net.Socket.prototype.write = function (data, ...rest) {
        if (armed && Buffer.isBuffer(data) && data.length > 8 && data.toString("latin1", 0, 3) === "MSG") {
            const fault = armed;
            armed = null;
            write.call(this, data.subarray(0, data.length >> 1));
            if (fault === "drop") {
                this.destroy();
            } else {
                this.write = () => true;  // everything after is swallowed
            }
            return true;
        }
        return write.call(this, data, ...rest);
    };
}

const {
    OPCUAServer, OPCUACertificateManager, DataType, Variant, StatusCodes,
    SecurityPolicy, MessageSecurityMode, AccessLevelFlag, nodesets,
} = require("node-opcua");

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once("error", reject);
        probe.listen(0, "127.0.0.1", () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

const timers = [];
const created = new Map();

async function start(port) {
    fs.mkdirSync(pki, { recursive: true });
    const certificateManager = new OPCUACertificateManager({
        rootFolder: path.join(pki, "pki"),
        automaticallyAcceptUnknownCertificate: true,
    });
    const server = new OPCUAServer({
        host: "127.0.0.1",
        hostname: "127.0.0.1",
        port,
        nodeset_filename: [nodesets.standard],
        serverCertificateManager: certificateManager,
        securityPolicies: secureOnly ? [SecurityPolicy.Basic256Sha256] : [SecurityPolicy.None],
        securityModes: secureOnly ? [MessageSecurityMode.SignAndEncrypt] : [MessageSecurityMode.None],
        allowAnonymous: true,
        serverInfo: {
            applicationUri: "urn:corvane:test-server",
            productUri: "urn:corvane:test-server",
            applicationName: { text: "Corvane test server", locale: "en" },
        },
        buildInfo: {
            productName: "Corvane test server",
            manufacturerName: "Corvane",
            softwareVersion: "1.2.3",
            buildNumber: "7",
        },
    });
    await server.initialize();

    const addressSpace = server.engine.addressSpace;
    const ns = addressSpace.registerNamespace("urn:corvane:test");
    const objects = addressSpace.rootFolder.objects;

    const line1 = ns.addFolder(objects, { browseName: "Line1", nodeId: "s=Line1" });
    const line2 = ns.addFolder(objects, { browseName: "Line2", nodeId: "s=Line2" });
    const variable = (folder, name, dataType, value, writable = true) =>
        ns.addVariable({
            organizedBy: folder,
            browseName: name,
            nodeId: `s=${folder.browseName.name}.${name}`,
            dataType,
            accessLevel: writable ? "CurrentRead | CurrentWrite" : "CurrentRead",
            userAccessLevel: writable ? "CurrentRead | CurrentWrite" : "CurrentRead",
            value: new Variant({ dataType: DataType[dataType], value }),
        });

    variable(line1, "Temp", "Double", 20.5);
    variable(line1, "Double", "Double", 3.25);
    variable(line1, "Float", "Float", 1.5);
    variable(line1, "Int32", "Int32", -7);
    variable(line1, "Boolean", "Boolean", true);
    variable(line1, "String", "String", "Тест");
    variable(line1, "DateTime", "DateTime", new Date(Date.UTC(2024, 4, 17, 12, 30, 0)));
    variable(line1, "ReadOnly", "Double", 42.0, false);
    const counter = variable(line1, "Counter", "Int32", 0, false);
    const wave = variable(line1, "Wave", "Double", 0, false);
    let count = 0;
    const ticks = setInterval(() => {
        count += 1;
        counter.setValueFromSource(new Variant({ dataType: DataType.Int32, value: count }));
        wave.setValueFromSource(new Variant({ dataType: DataType.Double, value: 50 - 50 * Math.cos((count % 100) * Math.PI / 50) }));
        for (const [node, value] of created) {
            created.set(node, value + 1);
            node.setValueFromSource(new Variant({ dataType: DataType.Int32, value: value + 1 }));
        }
    }, 100);
    timers.push(ticks);
    variable(line1, "Bad", "Float", 1.25, false)
        .setValueFromSource(new Variant({ dataType: DataType.Float, value: 1.25 }), StatusCodes.Bad);
    variable(line1, "Uncertain", "Float", 2.5, false)
        .setValueFromSource(new Variant({ dataType: DataType.Float, value: 2.5 }), StatusCodes.Uncertain);
    ns.addVariable({
        organizedBy: line1,
        browseName: "WriteOnly",
        nodeId: "s=Line1.WriteOnly",
        dataType: "Double",
        accessLevel: "CurrentWrite",
        userAccessLevel: "CurrentWrite",
        value: new Variant({ dataType: DataType.Double, value: 0 }),
    });
    if (faults) {
        for (const name of ["Stall", "Drop"]) {
            ns.addVariable({
                organizedBy: line1,
                browseName: name,
                nodeId: `s=Line1.${name}`,
                dataType: "Double",
                value: {
                    get: () => {
                        armed = name.toLowerCase();
                        return new Variant({ dataType: DataType.Double, value: 0 });
                    },
                },
            });
        }
    }

    variable(line2, "Setpoint", "Double", 0);
    variable(line2, "Mode", "String", "auto");
    for (let i = 0; i < 40; ++i) variable(line2, `Value${String(i).padStart(2, "0")}`, "Int32", i);

    // What a test asks of the server.
    const control = ns.addFolder(objects, { browseName: "Control", nodeId: "s=Control" });
    const flood = ns.addFolder(objects, { browseName: "Flood", nodeId: "s=Flood" });
    const floods = [];
    for (let i = 0; i < 200; ++i) floods.push(variable(flood, `F${String(i).padStart(3, "0")}`, "Int32", 0, false));
    let flooding = null;
    let floodCount = 0;
    const command = (name, dataType, initial, act) => {
        let current = initial;
        ns.addVariable({
            organizedBy: control,
            browseName: name,
            nodeId: `s=Control.${name}`,
            dataType,
            minimumSamplingInterval: 1000,
            accessLevel: "CurrentRead | CurrentWrite",
            userAccessLevel: "CurrentRead | CurrentWrite",
            value: {
                get: () => new Variant({ dataType: DataType[dataType], value: current }),
                set: (v) => {
                    current = v.value;
                    // After the reply to the write.
                    setImmediate(() => act(current));
                    return StatusCodes.Good;
                },
            },
        });
    };
    command("Flood", "Boolean", false, (on) => {
        if (on && !flooding) {
            flooding = setInterval(() => {
                floodCount += 1;
                for (const f of floods) f.setValueFromSource(new Variant({ dataType: DataType.Int32, value: floodCount }));
            }, 10);
            timers.push(flooding);
        } else if (!on && flooding) {
            clearInterval(flooding);
            flooding = null;
        }
    });
    command("CloseSessions", "Boolean", false, (on) => {
        if (!on) return;
        const engine = server.engine;
        for (const token of Object.keys(engine._sessions || {})) {
            const session = engine._sessions[token];
            engine.closeSession(session.authenticationToken, true, "Terminated");
        }
    });
    command("Create", "String", "", (name) => {
        if (!name || addressSpace.findNode(`ns=${ns.index};s=${name}`)) return;
        const node = ns.addVariable({
            organizedBy: control,
            browseName: name,
            nodeId: `s=${name}`,
            dataType: "Int32",
            value: new Variant({ dataType: DataType.Int32, value: 0 }),
        });
        created.set(node, 0);
    });

    if (benchItems > 0) {
        const bench = ns.addFolder(objects, { browseName: "Bench", nodeId: "s=Bench" });
        const items = [];
        for (let i = 0; i < benchItems; ++i)
            items.push(variable(bench, `B${String(i).padStart(4, "0")}`, "Double", 0, false));
        timers.push(setInterval(() => {
            const now = Date.now();
            for (const b of items) b.setValueFromSource(new Variant({ dataType: DataType.Double, value: now }));
        }, 100));
    }

    await server.start();
    return server;
}

async function main() {
    let server;
    for (let attempt = 0; !server; ++attempt) {
        const port = fixedPort || (await freePort());
        try {
            server = await start(port);
            process.stdout.write(`listening ${port}\n`);
        } catch (e) {
            // Another process took the port between the probe and the start
            // (a fixed port may still be held by the server before this one).
            for (const t of timers.splice(0)) clearInterval(t);
            if (attempt >= (fixedPort ? 50 : 5)) throw e;
            if (fixedPort) await new Promise((resolve) => setTimeout(resolve, 200));
        }
    }
    const stop = async () => {
        try {
            await server.shutdown(0);
        } finally {
            process.exit(0);
        }
    };
    process.on("SIGTERM", stop);
    process.stdin.on("end", stop);
    process.stdin.resume();
}

main().catch((e) => {
    process.stderr.write(`${e.stack || e}\n`);
    process.exit(1);
});
