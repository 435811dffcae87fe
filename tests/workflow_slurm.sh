#!/bin/bash
# The same workflow through Snakemake's Slurm support, on a single-node
# Slurm (slurmctld, slurmd and munged) started for the test alone: its own
# configuration, key, sockets, ports and spool in a temporary directory,
# stopped again at the end. The merged files equal one filum-batch run's.
# When such a Slurm cannot be started here, the test says why and is
# skipped (exit 77).
# usage: workflow_slurm.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"; source="$(cd "$2" && pwd)"
. "$source/tests/support/workflow.sh"

skip() { echo "workflow_slurm: skipped: $*"; exit 77; }
for tool in munged mungekey slurmctld slurmd sbatch sinfo scontrol snakemake; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (Debian: slurm-wlm, munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs as their user"

work="$(mktemp -d /tmp/filum-slurm.XXXXXX)"
stop() {
  local pidfile
  for pidfile in "$work/run/slurmd.pid" "$work/run/slurmctld.pid" "$work/munge/munged.pid"; do
    [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  sleep 1
  rm -rf "$work"
}
trap stop EXIT
mkdir -p "$work"/{munge,spool,state,log,run}
chmod 700 "$work/munge"

# munge with its own key and socket
mungekey --create --keyfile="$work/munge/munge.key" > /dev/null 2>&1 || skip "mungekey cannot create a key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" \
  > /dev/null 2>&1 || skip "munged does not start: $(tail -1 "$work/munge/munged.log" 2>/dev/null)"

# two free ports for the daemons
read -r ctld_port slurmd_port < <(/usr/bin/python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
node="$(hostname -s)"
export SLURM_CONF="$work/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=filumtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
MpiDefault=none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
ReturnToService=2
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmdSpoolDir=$work/spool
StateSaveLocation=$work/state
SlurmUser=root
SlurmdUser=root
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
NodeName=$node NodeAddr=127.0.0.1 CPUs=4 RealMemory=1000 State=UNKNOWN
PartitionName=filum Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -c > /dev/null 2>&1 || skip "slurmctld does not start: $(tail -1 "$work/log/slurmctld.log" 2>/dev/null)"
slurmd > /dev/null 2>&1 || skip "slurmd does not start: $(tail -1 "$work/log/slurmd.log" 2>/dev/null)"
for _ in $(seq 40); do
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
  sleep 0.5
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || skip "the node does not come up: $(tail -1 "$work/log/slurmd.log")"

workflow_images "$work/images" "$work/list.txt" "$source"
workflow_single "$build/bin/filum-batch" "$work/list.txt" "$work/single"
# no accounting database here: Snakemake's account guess fails and it goes
# on without one; one status query a second keeps the test short
export USER="${USER:-$(id -un)}"
(cd "$work" && snakemake -s "$source/workflow/Snakefile" --directory "$work" --slurm --jobs 4 \
  --max-status-checks-per-second 1 --latency-wait 10 --default-resources slurm_partition=filum \
  --config images="$work/list.txt" parts=4 out="$work/results" filum_batch="$build/bin/filum-batch" \
  options="$workflow_options" > "$work/snakemake.log" 2>&1) || { cat "$work/snakemake.log"; exit 1; }
workflow_compare "$work/single" "$work/results" 4
echo "workflow_slurm: 4 Slurm jobs of 41 images merged into the bytes of one run"
