/*
 * Maps result codes to fixed English texts through one constant table that is searched from the
 * top. ResultText does the search, and ResultTextOrNumber builds on it to put a number where no
 * text exists. The array size is fixed in the header, so RESULT_MESSAGE_COUNT has to change
 * together with the entries: one entry too many does not compile, while one too few leaves a blank
 * entry with code 0 at the end. Nothing here changes after start-up, so there is no order of calls
 * to keep.
 */
#include "protocol/result_messages.h"

namespace stb {

// Stored order matters to ResultText's first-match rule; the texts are kept exactly as they are
// known to technicians, odd spacing and spelling included.
const ResultMessage ResultMessages[RESULT_MESSAGE_COUNT] = {
    {RC_SUCCESS, "Success!"},
    {RC_GENERIC_ERROR, "Generic error!"},
    {RC_CANNOT_CONNECT_PORT, "Can not connect serial port!"},
    {RC_SEND_DATA_ERROR, "Send data error!"},
    {RC_ECHO_MISMATCH, "Return command not equal to send command!"},
    {RC_SEND_COMMAND_ERROR, "Send command error!"},
    {RC_USER_CANCELED, "User canceled the operate"},
    {RC_TARGET_NOT_CONNECTED, "Target not connect or target is error status!"},
    {RC_READ_TIMEOUT, "Time out when read data!"},
    {RC_CRC_ERROR, "CRC check error!"},
    {RC_TARGET_RETURN_ERROR, "Target return error when oprate!"},
    {RC_TARGET_NOT_RECOGNIZED, "Target return is not recognize!"},
    {RC_OVERRUN_RETRY, "Overrun retry times"},
    {RC_BURN_ERROR, "Burn error!"},
    {RC_DUMP_LENGTH_ERROR, "Error dump len"},
    {RC_LOAD_SDRAM_INI_ERROR, "Load sdram ini file error!"},
    {RC_CANNOT_OPEN_PORT, "Can not open serial port!"},
    {RC_USER_CANCELED_OPERATION, "User canceled the operate"},
    {RC_OPEN_FILE_ERROR, "Open file error!"},
    {RC_ALLOCATE_ERROR, "Malloc memory error!"},
    {RC_READ_FILE_ERROR, "Read file error!"},
    {RC_DUMP_ERROR, "Dump error!"},
    {RC_COMTEST_ERROR, "Command comtest error!"},
    {RC_READ_DATA_ERROR, "Read data error!"},
    {RC_SEND_PACKET_HEAD, "Send packet head error!"},
    {RC_SEND_PACKET_DATA, "Send Packet data error!"},
    {RC_SEND_PACKET_CRC, "Send packet data CRC error!"},
    {RC_NO_PACKET, "No Packet receive!"},
    {RC_RECEIVE_PACKET_HEAD, "Receive packet head error!"},
    {RC_PACKET_HEAD_CRC, "Check packet head CRC error!"},
    {RC_RECEIVE_PACKET_DATA, "Receive packet data error!"},
    {RC_PACKET_DATA_CRC, "Check packet data CRC error!"},
    {RC_PACKET_NOT_RECOGNIZED, "Packet not recognize!"},
    {RC_COMMAND_NOT_RECOGNIZED, "Command not recognize!"},
    {RC_COMPRESSED_TRANSFER_ERROR, "STB compress transfer data error!"},
    {RC_NOT_ALL_DATA_RECEIVED, "STB not receive all data!"},
    {RC_FILE_NOT_OPEN, "File not open!"},
    {RC_READ_FILE_DATA_ERROR, "Read file data error!"},
    {RC_WRITE_FILE_DATA_ERROR, "Write file data error!"},
    {RC_ALLOCATE_MEMORY_ERROR, "Malloc memory error"},
    {STB_PARAMETER_ERROR, "STB check command line parameter error!"},
    {STB_ADDRESS_OVERFLOW, "STB set address  overflow!"},
    {STB_ADDRESS_NOT_INIT, "STB address not init!"},
    {STB_CHUNK_NOT_FOUND, "STB chunk not found!"},
    {STB_NOTHING_TO_BURN, "STB nothing can burn!"},
    {STB_NOT_ENOUGH_BUFFER, "STB not enough buffer!"},
    {STB_NOT_DUMP_ALL, "STB not dump all data!"},
    {RC_SEND_PACKET_ERROR, "Send Packet Error!Please Check serial port device"},
    {RC_COMMAND_EXECUTED, "Command Executed"},
};

// The view points at a string literal in the table, so it stays valid for the whole run and the
// caller frees nothing.
std::string_view ResultText(ResultCode code) {
    for (const ResultMessage& entry : ResultMessages) {
        // If two entries shared a code, the upper one would win and the lower one would never be
        // returned.
        if (entry.code == code) {
            return entry.text;
        }
    }
    // An empty view is the sign for "no text". LogFailedTry and ResultTextOrNumber both test for
    // it, so an entry with an empty text would look the same as a missing one.
    return {};
}

// For a code 77 without an entry this gives "result code 77".
std::string ResultTextOrNumber(ResultCode code) {
    const std::string_view text = ResultText(code);
    // The explicit copy into a std::string is needed because a string_view does not convert to one
    // by itself; it also makes the result independent of the table.
    return text.empty() ? "result code " + std::to_string(code) : std::string(text);
}

}  // namespace stb
