#!/usr/bin/env python3
# Writes the schema scripts of both back ends from one list of tables, so that SQLite and
# PostgreSQL hold the same tables, columns and column order, and the status texts of the
# "ErrorMsgs" catalog. Run it from this folder after changing a table: ./make-schema.py
import json, os
os.chdir(os.path.dirname(os.path.abspath(__file__)))
# Column kinds: k = key ID, i = 32-bit integer (ID, code or flag), t = text.
T = [
 ("Host", "Host_ID k, Host_Name t, Host_Params t, Host_LocalLogMode i"),
 ("ControlPoint", "ControlPoint_ID k, ControlPoint_Host i, ControlPoint_SetupParams t, ControlPoint_Description t"),
 ("App", "App_ID k, App_Name t, App_ControlPoint i, App_Type i, App_Params t, App_RunCondition i, App_RunPriority i, App_LocalLogMode i"),
 ("Router", "Router_ID k, Router_Name t"),
 ("RouterControl", "RouterControl_Router i, RouterControl_ControlPoint i, RouterControl_Protocol i, RouterControl_ControlParams t, RouterControl_ControlMode i"),
 ("PhysLevel", "PhysLevel_ID k, PhysLevel_Router i, PhysLevel_Number i, PhysLevel_Name t, PhysLevel_InputStart i, PhysLevel_InputEnd i, PhysLevel_OutputStart i, PhysLevel_OutputEnd i, PhysLevel_InputProtect i, PhysLevel_InputLock i, PhysLevel_OutputProtect i, PhysLevel_OutputLock i, PhysLevel_SharedControl i, PhysLevel_ChopInterval i, PhysLevel_SignalType i, PhysLevel_NumVirtualXPTs i, PhysLevel_VirtualXPTDefInput i, PhysLevel_Coherent i, PhysLevel_CoherentDelay i"),
 ("VirtualLevel", "VirtualLevel_ID k, VirtualLevel_Mnemonic t"),
 ("VirtualLevelSignalBinding", "VirtualLevelSignalBinding_VirtualLevel i, VirtualLevelSignalBinding_SignalType i"),
 ("VirtualLevelGroup", "VirtualLevelGroup_ParentVirtualLevel i, VirtualLevelGroup_ChildVirtualLevel i"),
 ("VirtualLevelExplicitMapping", "VirtualLevelExplicitMapping_ID k, VirtualLevelExplicitMapping_SourceVirtualLevel i, VirtualLevelExplicitMapping_DestinationVirtualLevel i"),
 ("LevelSet", "LevelSet_ID k, LevelSet_Name t"),
 ("LevelSetDetail", "LevelSetDetail_LevelSet i, LevelSetDetail_VirtualLevel i, LevelSetDetail_PhysLevel i, LevelSetDetail_DisplayIndex i, LevelSetDetail_FreeSource i"),
 ("Device", "Device_ID k, Device_Mnemonic t, Device_Description t, Device_LevelSet i"),
 ("PhysConn", "PhysConn_ID k, PhysConn_Description t, PhysConn_Device i, PhysConn_VirtualLevel i, PhysConn_PhysLevelPortDir i, PhysConn_PhysLevelPort i"),
 ("Suffix", "Suffix_ID k, Suffix_Name t"),
 ("Category", "Category_ID k, Category_Mnemonic t"),
 ("CategoryDetail", "CategoryDetail_Category i, CategoryDetail_Device i, CategoryDetail_Index i, " + ", ".join("CategoryDetail_Suffix%d i" % n for n in range(1, 9))),
 ("Alias", "Alias_PhysLevel i, Alias_PhysLevelPort i, Alias_Mnemonic t"),
 ("Path", "Path_ID k, Path_FilePath t, Path_FileType i"),
 ("Salvo", "Salvo_ID k, Salvo_Mnemonic t, Salvo_Path i"),
 ("SalvoList", "SalvoList_ID k"),
 ("SalvoListDetail", "SalvoListDetail_SalvoList i, SalvoListDetail_Salvo i, SalvoListDetail_Index i"),
 ("LxUser", "LxUser_ID k, LxUser_Name t"),
 ("GUI", "GUI_CompName t, GUI_User i, GUI_Path i"),
 ("Panel", "Panel_PanelID i, Panel_Name t, Panel_User i, Panel_Language i, Panel_Path i, Panel_Description t"),
 ("Tieline2", "Tieline2_ID k, Tieline2_Name t"),
 ("Tieline2PortBinding", "Tieline2PortBinding_ID k, Tieline2PortBinding_Tieline2 i, Tieline2PortBinding_PhysLevel i, Tieline2PortBinding_Port i, Tieline2PortBinding_Direction i"),
 ("Tieline2SignalBinding", "Tieline2SignalBinding_PortBinding i, Tieline2SignalBinding_SignalType i"),
 ("Tieline2Path", "Tieline2Path_ID k, Tieline2Path_SourcePhysLevel i, Tieline2Path_SourceSignalType i, Tieline2Path_DestinationPhysLevel i, Tieline2Path_DestinationSignalType i, Tieline2Path_HopCount i, Tieline2Path_Cost i"),
 ("Tieline2PathDetail", "Tieline2PathDetail_Tieline2Path i, Tieline2PathDetail_SegmentIndex i, Tieline2PathDetail_PhysLevel i, Tieline2PathDetail_InputPort i, Tieline2PathDetail_OutputPort i, Tieline2PathDetail_InputTieline i, Tieline2PathDetail_OutputTieline i, Tieline2PathDetail_SignalType i"),
 ("Tieline2Group", "Tieline2Group_ID k, Tieline2Group_Name t, Tieline2Group_Description t, Tieline2Group_Type i"),
 ("Tieline2GroupBinding", "Tieline2GroupBinding_Tieline2Group i, Tieline2GroupBinding_Tieline2 i, Tieline2GroupBinding_VirtualLevel i"),
 ("Tieline2Embedded", "Tieline2Embedded_Tieline2 i, Tieline2Embedded_DownstreamPort i"),
 ("Tieline2Reservation", "Tieline2Reservation_Tieline2 i"),
 ("XptExclusion", "XptExclusion_PhysLevel i, XptExclusion_Input i, XptExclusion_Output i"),
 ("SysParam", "SysParam_Name t, SysParam_Value t"),
]
PROCS = [
 ("LX_SysParamByName", [("p_name", "t")], [("value", "t")],
  "SELECT SysParam_Value FROM SysParam WHERE SysParam_Name = {1}"),
 ("LX_GetApplicableTielinePathsAndDetails", [("p_srclevel","i"),("p_srcsignal","i"),("p_dstlevel","i"),("p_dstsignal","i")],
  [(n,"i") for n in ["path_id","src_physlevel","src_signaltype","dst_physlevel","dst_signaltype","cost","seg_physlevel","seg_signaltype","seg_index","input_port","output_port","input_tieline","output_tieline"]],
  "SELECT p.Tieline2Path_ID, p.Tieline2Path_SourcePhysLevel, p.Tieline2Path_SourceSignalType, p.Tieline2Path_DestinationPhysLevel, p.Tieline2Path_DestinationSignalType, p.Tieline2Path_Cost, d.Tieline2PathDetail_PhysLevel, d.Tieline2PathDetail_SignalType, d.Tieline2PathDetail_SegmentIndex, d.Tieline2PathDetail_InputPort, d.Tieline2PathDetail_OutputPort, d.Tieline2PathDetail_InputTieline, d.Tieline2PathDetail_OutputTieline FROM Tieline2Path p JOIN Tieline2PathDetail d ON d.Tieline2PathDetail_Tieline2Path = p.Tieline2Path_ID WHERE p.Tieline2Path_SourcePhysLevel = {1} AND p.Tieline2Path_SourceSignalType = {2} AND p.Tieline2Path_DestinationPhysLevel = {3} AND p.Tieline2Path_DestinationSignalType = {4} ORDER BY p.Tieline2Path_Cost, p.Tieline2Path_ID, d.Tieline2PathDetail_SegmentIndex"),
]
DEV = ("SELECT DISTINCT d.Device_ID, d.Device_Mnemonic FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID "
       "JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel "
       "WHERE c.PhysConn_PhysLevelPortDir IN ({dirs}) ORDER BY d.Device_ID")
DEVSUB = ("SELECT c.PhysConn_Device FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID "
       "JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel "
       "WHERE c.PhysConn_PhysLevelPortDir IN ({dirs})")
CAT = ("SELECT DISTINCT g.Category_ID, g.Category_Mnemonic FROM Category g JOIN CategoryDetail cd ON cd.CategoryDetail_Category = g.Category_ID "
       "WHERE cd.CategoryDetail_Device IN (" + DEVSUB + ") ORDER BY g.Category_ID")
IDNAME = [("id","i"),("name","t")]
PROCS += [
 ("LX_AllSrcDevices", [], IDNAME, DEV.format(dirs="1, 3")),
 ("LX_AllDstDevices", [], IDNAME, DEV.format(dirs="2, 3")),
 ("LX_AllCategories", [], IDNAME, "SELECT Category_ID, Category_Mnemonic FROM Category ORDER BY Category_ID"),
 ("LX_AllSrcCategories", [], IDNAME, CAT.format(dirs="1, 3")),
 ("LX_AllDstCategories", [], IDNAME, CAT.format(dirs="2, 3")),
]

HEAD = """-- Schema of the "control" catalog for {be}. Written by make-schema.py from one table list
-- together with the other back end's script, so both hold the same tables, columns and order.
-- Every ID, code and flag is a 32-bit integer; every text compares without regard to case,
-- as the system's queries expect of names and LIKE patterns. Only ID columns that the system
-- treats as keys are primary keys: loaders tolerate repeated rows of the implied keys.
-- PhysConn's column order is fixed: the table server reads it with SELECT * by position.
"""

def cols(coldefs):
    for c in coldefs.split(","):
        name, kind = c.split()
        yield name, kind

def sqlite():
    out = [HEAD.format(be="SQLite")]
    for t, coldefs in T:
        lines = []
        for n, k in cols(coldefs):
            lines.append("  %s %s" % (n, {"k": "INTEGER PRIMARY KEY", "i": "INTEGER", "t": "TEXT COLLATE NOCASE"}[k]))
        out.append("CREATE TABLE %s (\n%s\n);\n" % (t, ",\n".join(lines)))
    out.append("""-- The catalog's procedures: SQLite has none of its own, so each is a named query run with the
-- arguments of "Exec <name> <args>" bound to ?1, ?2, ... in order.
CREATE TABLE LxProcedure (
  LxProcedure_Name TEXT COLLATE NOCASE PRIMARY KEY,
  LxProcedure_Sql TEXT NOT NULL
);
""")
    for name, args, res, body in PROCS:
        sql = body.format(*([None] + ["?%d" % i for i in range(1, len(args) + 1)]))
        out.append("INSERT INTO LxProcedure VALUES ('%s',\n  '%s');\n" % (name, sql.replace("'", "''")))
    return "\n".join(out)

def pg():
    out = [HEAD.format(be="PostgreSQL") + "-- Names are unquoted, so every spelling of a table or column resolves to it.\n",
           "CREATE EXTENSION IF NOT EXISTS citext;\n"]
    for t, coldefs in T:
        lines = []
        for n, k in cols(coldefs):
            lines.append("  %s %s" % (n, {"k": "integer PRIMARY KEY", "i": "integer", "t": "citext"}[k]))
        out.append("CREATE TABLE %s (\n%s\n);\n" % (t, ",\n".join(lines)))
    out.append("-- The catalog's procedures, called as SELECT * FROM <name>(<args>).\n")
    ty = {"i": "integer", "t": "citext"}
    for name, args, res, body in PROCS:
        sql = body.format(*([None] + [a for a, _ in args]))
        out.append("CREATE FUNCTION %s(%s)\n  RETURNS TABLE(%s)\n  LANGUAGE sql STABLE AS $$\n  %s\n$$;\n" % (
            name, ", ".join("%s %s" % (a, ty[k]) for a, k in args),
            ", ".join("%s %s" % (a, "integer" if k == "i" else "text") for a, k in res), sql))
    return "\n".join(out)

open("schema-sqlite.sql", "w").write(sqlite())
open("schema-postgresql.sql", "w").write(pg())

# The status texts of the "ErrorMsgs" catalog, by status code: the long and the short text.
STATUS_TEXTS = json.load(open("status-texts.json"))

def errmsgs(text_type, key_type):
    out = ["-- The \"ErrorMsgs\" catalog: one row per status code with its long and short text.\n"]
    if text_type == "citext":
        out.append("CREATE EXTENSION IF NOT EXISTS citext;\n")
    out.append("CREATE TABLE ErrMsgs (\n  ErrMsgs_ID %s,\n  ErrMsgs_English %s,\n  ErrMsgs_ShortEnglish %s,\n"
               "  ErrMsgs_Other %s,\n  ErrMsgs_ShortOther %s\n);\n" % ((key_type,) + (text_type,) * 4))
    return "\n".join(out)

def errmsgs_rows():
    out = ["-- The rows of table ErrMsgs, the same on every back end.\n"]
    for code, text in STATUS_TEXTS:
        q = text.replace("'", "''")
        out.append("INSERT INTO ErrMsgs VALUES (%s, '%s', '%s', NULL, NULL);" % (code, q, q))
    return "\n".join(out) + "\n"

open("errormsgs-sqlite.sql", "w").write(errmsgs("TEXT COLLATE NOCASE", "INTEGER PRIMARY KEY"))
open("errormsgs-postgresql.sql", "w").write(errmsgs("citext", "integer PRIMARY KEY"))
open("errormsgs-rows.sql", "w").write(errmsgs_rows())
