/* daqlib: the driver library of the DAQ devices.
 *
 * Every function takes the device type code and the device number first and
 * returns 0 on success, DQ_END_OF_LIST (512) at the end of a list, anything
 * else on failure. A device is opened with DqOpen before any other call and
 * closed with DqClose after the operation; a call on a device that is not
 * open fails with DQ_NOT_OPEN.
 *
 * Lists (DqGetListFreqADC, DqGetListFreqDAC, DqGetListAmpADC): step 0 gives
 * the first entry, step 1 the next one; DQ_END_OF_LIST ends the list and its
 * value is not an entry. A device without the list answers DQ_NO_LIST.
 *
 * Texts are in the system's 8-bit code page (CP1251). Calls may come from
 * any thread; each one completes before it returns.
 *
 * This library serves the devices of the process's simulated stand
 * (platform/dataserver): its digital port and its ICP supply are the ones the
 * Server control reaches. */
#ifndef CORVANE_DAQLIB_H
#define CORVANE_DAQLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DQ_OK = 0,
    DQ_NO_DEVICE = 1,     /* no device of that type and number */
    DQ_NOT_OPEN = 2,      /* the device was not opened */
    DQ_BAD_ARGUMENT = 3,  /* a channel out of range, a null pointer, a size too small */
    DQ_NO_LIST = 4,       /* the device offers no such list */
    DQ_NOT_SUPPORTED = 5, /* the device has no such part */
    DQ_IO_ERROR = 6,      /* the device did not answer */
    DQ_END_OF_LIST = 512
};

/* The message of the device command exchange: 512 bytes, little-endian. */
enum { DQ_COMMAND_BLOCK_SIZE = 512, DQ_COMMAND_DATA_SIZE = 504 };
typedef struct DeviceCommandBlock {
    uint16_t code;   /* the command */
    uint16_t status; /* sent 0; 0 in a reply: accepted */
    int32_t word;    /* 0 or a length */
    uint8_t data[DQ_COMMAND_DATA_SIZE];
} DeviceCommandBlock;

/* The meter commands an ORV M1 answers: its 72-byte settings block at data
 * bytes 0-71, and the measured value as a 32-bit float at data bytes 0-3. */
enum {
    DQ_CMD_WRITE_METER_SETTINGS = 304,
    DQ_CMD_READ_METER_SETTINGS = 305,
    DQ_CMD_READ_MEASURED_VALUE = 316,
    DQ_METER_SETTINGS_SIZE = 72
};

/* The commands an autonomous recorder answers. Requests carry a file name
 * as zero-terminated text at data byte 0 (a plain name: no folder).
 *   261 list: the reply's word is the list's length in bytes (24 per file,
 *       the name first), status 1 with length 0 when the medium holds no
 *       file, the int32 at data byte 0 the medium's size in megabytes; the
 *       list follows in blocks of code 262.
 *   264 read the clock: data bytes 0-1 a time word (hour << 11 | minute << 5 |
 *       second / 2), 4-5 the day, 6-7 the month, 8-9 the year minus 1980; UTC.
 *   265 set the clock: data bytes 0-3 hour << 12 | minute << 6 | second, the
 *       date as in 264; UTC.
 *   272 copy a file: the reply (status 1: no such file) is followed by blocks
 *       of code 273 with up to 504 bytes each, a 273 block of length 0 and a
 *       closing block of code 274.
 *   276 delete a file.
 *   278 begin an upload, 279 one to 504 bytes of it (no reply), 280 its end:
 *       the medium's file is replaced only then, and the 280 is answered. */
enum {
    DQ_CMD_LIST_FILES = 261,
    DQ_CMD_LIST_DATA = 262,
    DQ_CMD_READ_CLOCK = 264,
    DQ_CMD_SET_CLOCK = 265,
    DQ_CMD_COPY_FILE = 272,
    DQ_CMD_FILE_DATA = 273,
    DQ_CMD_COPY_DONE = 274,
    DQ_CMD_DELETE_FILE = 276,
    DQ_CMD_UPLOAD_BEGIN = 278,
    DQ_CMD_UPLOAD_DATA = 279,
    DQ_CMD_UPLOAD_END = 280,
    DQ_LIST_ENTRY_SIZE = 24,
    DQ_RECORDER_PARAMS_SIZE = 80 /* the recorder's "CONFIG.PAR" */
};

/* What DqGetInfo fills: DQ_INFO_SIZE bytes. */
enum { DQ_INFO_SIZE = 1160, DQ_INFO_GPS_SYNCHRONISED = 0x80 };
typedef struct DqDeviceInfo {
    int32_t type;
    int32_t number;
    int32_t serial;
    int32_t revision;
    int32_t adcChannels;
    int32_t dacChannels;
    int32_t adcBits;
    int32_t dacBits;
    char name[32]; /* CP1251, ends with a zero byte */
    uint8_t reserved1[851];
    uint8_t gpsState; /* byte 915: DQ_INFO_GPS_SYNCHRONISED when the clock follows GPS */
    uint8_t reserved2[244];
} DqDeviceInfo;

/* Opening and closing. */
int DqOpen(int type, int number);
int DqClose(int type, int number);
int DqExclusive1Open(int type, int number);
int DqExclusive1Close(int type, int number);

/* Identity. DqGetNameDevice writes at most size bytes with the zero at the end. */
int DqGetNameDevice(int type, int number, char* buffer, int size);
int DqGetSerialNumberDSP(int type, int number, int* serial);
int DqGetRevisionDSP(int type, int number, int* revision);
int DqGetTypeConnection(int type, int number, int* connection);
int DqFindUART(int type, int number, int* present);
int DqGetInfo(int type, int number, DqDeviceInfo* info);

/* Converters. Channels are counted from 0. */
int DqGetEnableADC(int type, int number, int* present);
int DqGetEnableDAC(int type, int number, int* present);
int DqGetQuantityChannelADC(int type, int number, int* count);
int DqGetQuantityChannelDAC(int type, int number, int* count);
int DqGetBitsADC(int type, int number, int* bits);
int DqGetBitsDAC(int type, int number, int* bits);
int DqGetInputADC(int type, int number, int channel, int* enabled);
int DqFindSoftAtten(int type, int number, int* present);
int DqFindHCPADC(int type, int number, int* present);

/* Lists. */
int DqGetListFreqADC(int type, int number, int step, double* value);
int DqGetListFreqDAC(int type, int number, int step, double* value);
int DqGetListAmpADC(int type, int number, int step, double* value);

/* Values: a device takes the entry of its list nearest to the one wanted. */
int DqGetFreqADC(int type, int number, double* rate);
int DqGetFreqDAC(int type, int number, double* rate);
int DqSetFreqADC(int type, int number, double wanted, double* set);
int DqSetFreqDAC(int type, int number, double wanted, double* set);
int DqGetAmpADC(int type, int number, int channel, double* gain);
int DqSetAmpADC(int type, int number, int channel, double wanted, double* set);
int DqGetAttenDAC(int type, int number, int channel, double* attenuation);
int DqSetAttenDAC(int type, int number, int channel, double wanted, double* set);

/* Calibration. */
int DqGetCalibrDataADC(int type, int number, int channel, double* coefficient, double* offset);
int DqGetCalibrDataDAC(int type, int number, int channel, double* coefficient, double* offset);
int DqSetCalibrDataADC(int type, int number, int channel, double coefficient, double offset);
int DqSetCalibrDataDAC(int type, int number, int channel, double coefficient, double offset);
int DqSaveCalibrData(int type, int number);
int DqSetDefaultCalibrData(int type, int number);

/* Commands: size is DQ_COMMAND_BLOCK_SIZE in, the bytes written out. A
 * receive fills the block with the reply to the last command sent. */
int DqSendCommand(int type, int number, DeviceCommandBlock* block, int* size);
int DqReceiveCommand(int type, int number, DeviceCommandBlock* block, int* size);

/* Digital port: bit n is line n. */
int DqGetDigInput(int type, int number, int* bits);
int DqGetDigOutput(int type, int number, int* bits);
int DqSetDigOutEnable(int type, int number, int mask);
int DqSetDigOutput(int type, int number, int word);

/* UART. DqWriteUART sends *count bytes and sets *count to the bytes sent;
 * DqReadFromUART takes what has arrived, at most *count bytes, and sets *count
 * to how many (0 when nothing has). DqSwitchUART connects line 1 of the UART
 * to the acoustic modem (on 1) or away from it (on 0); while away, bytes go
 * nowhere and none arrive. DqResetAM resets the acoustic modem. A device
 * without a UART answers DQ_NOT_SUPPORTED. */
int DqWriteUART(int type, int number, const unsigned char* bytes, int* count);
int DqReadFromUART(int type, int number, unsigned char* buffer, int* count);
int DqSwitchUART(int type, int number, int on, int line);
int DqResetAM(int type, int number);

/* Recorder device. DqReadUT reads the four supply voltages and the
 * temperature of a device that measures them (DQ_NOT_SUPPORTED otherwise). */
int DqReadUT(int type, int number, float values[5]);
int DqSetRegistratorMode(int type, int number, int mode);

#ifdef __cplusplus
}
#endif

#endif
