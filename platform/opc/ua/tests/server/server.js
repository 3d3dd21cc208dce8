"use strict";
// The OPC UA server the client's tests talk to, on 127.0.0.1 at a free port.
//
//   node server.js --pki <folder> [--faults] [--secure-only]
//
// Prints "listening <port>" once it takes connections; ends on SIGTERM or when
// its standard input closes (so a test that dies takes its server with it).
//
// Its address space, in namespace 2 (the item IDs are the dotted paths):
//   Line1 (folder): Temp, Double (3.25), Float, Int32 (-7), Boolean (true),
//                   String ("Тест"), DateTime, ReadOnly (read-only double),
//                   Counter (an Int32 that counts every 100 ms)
//   Line2 (folder): Setpoint (double), Mode (string), Value00 ... Value39
// --faults adds Line1.Stall and Line1.Drop: the reply to a read of either is
// cut in half, then the server sends nothing more on that connection (Stall)
// or closes it (Drop).
// --secure-only offers endpoints with signing and encryption only.

const net = require("net");
const path = require("path");
const fs = require("fs");

function option(name) {
    const at = process.argv.indexOf(name);
    return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : undefined;
}
const pki = option("--pki");
const faults = process.argv.includes("--faults");
const secureOnly = process.argv.includes("--secure-only");
if (!pki) {
    process.stderr.write("usage: node server.js --pki <folder> [--faults] [--secure-only]\n");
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
        buildInfo: { productName: "Corvane test server", buildNumber: "1" },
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
    let count = 0;
    setInterval(() => {
        count += 1;
        counter.setValueFromSource(new Variant({ dataType: DataType.Int32, value: count }));
    }, 100);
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

    await server.start();
    return server;
}

async function main() {
    let server;
    for (let attempt = 0; !server; ++attempt) {
        const port = await freePort();
        try {
            server = await start(port);
            process.stdout.write(`listening ${port}\n`);
        } catch (e) {
            // Another process took the port between the probe and the start.
            if (attempt >= 5) throw e;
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
