// The records the mail-exchanger tests serve through CDnsServer, all under test.invalid.
//
// dnsmasq answers a name's MX records in the reverse order of its options, so each domain lists
// them with the order of the answer in mind:
//   many.test.invalid   third (30), primary (10), backup (20): the lowest preference is neither
//                       first nor last
//   tie.test.invalid    high (50), tieb (10), tiea (10): two equal lowest after a higher one
//   alias.test.invalid  a CNAME to many.test.invalid, then many's three MX records
//   alias2.test.invalid a CNAME to nomx.test.invalid and nothing else
//   nomx.test.invalid   an address, no MX record (NODATA)
//   noaddr.test.invalid one MX, lonely.test.invalid, which has no address
//   cnamed.test.invalid one MX, www.test.invalid, a CNAME to primary.test.invalid
//   unk.test.invalid    one MX whose exchange is the name "UNK" in capitals (a raw record:
//                       dnsmasq lower-cases the names of its own options)
//   null.test.invalid   a null MX (RFC 7505): preference 0, the root as exchange
//   broken.test.invalid an MX record with one byte of data, too short for a preference
//   b@two.test.invalid  one MX, at.test.invalid
// primary has 127.0.0.7, backup 127.0.0.8, tiea 127.0.0.9, tieb 127.0.0.10.
#pragma once

#include <string>
#include <vector>

namespace corvelin::test {

inline std::vector<std::string> MXTestZone() {
    return {
        "--mx-host=many.test.invalid,backup.test.invalid,20",
        "--mx-host=many.test.invalid,primary.test.invalid,10",
        "--mx-host=many.test.invalid,third.test.invalid,30",
        "--mx-host=tie.test.invalid,tiea.test.invalid,10",
        "--mx-host=tie.test.invalid,tieb.test.invalid,10",
        "--mx-host=tie.test.invalid,high.test.invalid,50",
        "--cname=alias.test.invalid,many.test.invalid",
        "--cname=alias2.test.invalid,nomx.test.invalid",
        "--host-record=nomx.test.invalid,127.0.0.20",
        "--mx-host=noaddr.test.invalid,lonely.test.invalid,5",
        "--mx-host=cnamed.test.invalid,www.test.invalid,10",
        "--cname=www.test.invalid,primary.test.invalid",
        "--dns-rr=unk.test.invalid,15,000a03554e4b00",
        "--dns-rr=null.test.invalid,15,000000",
        "--dns-rr=broken.test.invalid,15,00",
        "--mx-host=b@two.test.invalid,at.test.invalid,10",
        "--host-record=primary.test.invalid,127.0.0.7",
        "--host-record=backup.test.invalid,127.0.0.8",
        "--host-record=tiea.test.invalid,127.0.0.9",
        "--host-record=tieb.test.invalid,127.0.0.10",
    };
}

}  // namespace corvelin::test
