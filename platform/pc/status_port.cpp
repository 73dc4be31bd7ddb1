// The simulated display behind the status port.
#include "pc/status_port.h"

uint8_t status_port_read(StatusPort* port)
{
    uint32_t line = port->step / STATUS_READS_PER_LINE;
    uint32_t within = port->step % STATUS_READS_PER_LINE;
    port->step = (port->step + 1) % (STATUS_READS_PER_LINE * STATUS_LINES_PER_FIELD);
    if (line >= STATUS_SHOWN_LINES)
        return 0x09;  // vertical retrace: display inactive as well
    return within >= STATUS_ACTIVE_READS ? 0x01 : 0x00;
}
