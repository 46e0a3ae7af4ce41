-- Schema of the "control" catalog for PostgreSQL. Written by make-schema.py from one table list
-- together with the other back end's script, so both hold the same tables, columns and order.
-- Every ID, code and flag is a 32-bit integer; every text compares without regard to case,
-- as the system's queries expect of names and LIKE patterns. Only ID columns that the system
-- treats as keys are primary keys: loaders tolerate repeated rows of the implied keys.
-- PhysConn's column order is fixed: the table server reads it with SELECT * by position.
-- Names are unquoted, so every spelling of a table or column resolves to it.

CREATE EXTENSION IF NOT EXISTS citext;

CREATE TABLE Host (
  Host_ID integer PRIMARY KEY,
  Host_Name citext,
  Host_Params citext,
  Host_LocalLogMode integer
);

CREATE TABLE ControlPoint (
  ControlPoint_ID integer PRIMARY KEY,
  ControlPoint_Host integer,
  ControlPoint_SetupParams citext,
  ControlPoint_Description citext
);

CREATE TABLE App (
  App_ID integer PRIMARY KEY,
  App_Name citext,
  App_ControlPoint integer,
  App_Type integer,
  App_Params citext,
  App_RunCondition integer,
  App_RunPriority integer,
  App_LocalLogMode integer
);

CREATE TABLE Router (
  Router_ID integer PRIMARY KEY,
  Router_Name citext
);

CREATE TABLE RouterControl (
  RouterControl_Router integer,
  RouterControl_ControlPoint integer,
  RouterControl_Protocol integer,
  RouterControl_ControlParams citext,
  RouterControl_ControlMode integer
);

CREATE TABLE PhysLevel (
  PhysLevel_ID integer PRIMARY KEY,
  PhysLevel_Router integer,
  PhysLevel_Number integer,
  PhysLevel_Name citext,
  PhysLevel_InputStart integer,
  PhysLevel_InputEnd integer,
  PhysLevel_OutputStart integer,
  PhysLevel_OutputEnd integer,
  PhysLevel_InputProtect integer,
  PhysLevel_InputLock integer,
  PhysLevel_OutputProtect integer,
  PhysLevel_OutputLock integer,
  PhysLevel_SharedControl integer,
  PhysLevel_ChopInterval integer,
  PhysLevel_SignalType integer,
  PhysLevel_NumVirtualXPTs integer,
  PhysLevel_VirtualXPTDefInput integer,
  PhysLevel_Coherent integer,
  PhysLevel_CoherentDelay integer
);

CREATE TABLE VirtualLevel (
  VirtualLevel_ID integer PRIMARY KEY,
  VirtualLevel_Mnemonic citext
);

CREATE TABLE VirtualLevelSignalBinding (
  VirtualLevelSignalBinding_VirtualLevel integer,
  VirtualLevelSignalBinding_SignalType integer
);

CREATE TABLE VirtualLevelGroup (
  VirtualLevelGroup_ParentVirtualLevel integer,
  VirtualLevelGroup_ChildVirtualLevel integer
);

CREATE TABLE VirtualLevelExplicitMapping (
  VirtualLevelExplicitMapping_ID integer PRIMARY KEY,
  VirtualLevelExplicitMapping_SourceVirtualLevel integer,
  VirtualLevelExplicitMapping_DestinationVirtualLevel integer
);

CREATE TABLE LevelSet (
  LevelSet_ID integer PRIMARY KEY,
  LevelSet_Name citext
);

CREATE TABLE LevelSetDetail (
  LevelSetDetail_LevelSet integer,
  LevelSetDetail_VirtualLevel integer,
  LevelSetDetail_PhysLevel integer,
  LevelSetDetail_DisplayIndex integer,
  LevelSetDetail_FreeSource integer
);

CREATE TABLE Device (
  Device_ID integer PRIMARY KEY,
  Device_Mnemonic citext,
  Device_Description citext,
  Device_LevelSet integer
);

CREATE TABLE PhysConn (
  PhysConn_ID integer PRIMARY KEY,
  PhysConn_Description citext,
  PhysConn_Device integer,
  PhysConn_VirtualLevel integer,
  PhysConn_PhysLevelPortDir integer,
  PhysConn_PhysLevelPort integer
);

CREATE TABLE Suffix (
  Suffix_ID integer PRIMARY KEY,
  Suffix_Name citext
);

CREATE TABLE Category (
  Category_ID integer PRIMARY KEY,
  Category_Mnemonic citext
);

CREATE TABLE CategoryDetail (
  CategoryDetail_Category integer,
  CategoryDetail_Device integer,
  CategoryDetail_Index integer,
  CategoryDetail_Suffix1 integer,
  CategoryDetail_Suffix2 integer,
  CategoryDetail_Suffix3 integer,
  CategoryDetail_Suffix4 integer,
  CategoryDetail_Suffix5 integer,
  CategoryDetail_Suffix6 integer,
  CategoryDetail_Suffix7 integer,
  CategoryDetail_Suffix8 integer
);

CREATE TABLE Alias (
  Alias_PhysLevel integer,
  Alias_PhysLevelPort integer,
  Alias_Mnemonic citext
);

CREATE TABLE Path (
  Path_ID integer PRIMARY KEY,
  Path_FilePath citext,
  Path_FileType integer
);

CREATE TABLE Salvo (
  Salvo_ID integer PRIMARY KEY,
  Salvo_Mnemonic citext,
  Salvo_Path integer
);

CREATE TABLE SalvoList (
  SalvoList_ID integer PRIMARY KEY
);

CREATE TABLE SalvoListDetail (
  SalvoListDetail_SalvoList integer,
  SalvoListDetail_Salvo integer,
  SalvoListDetail_Index integer
);

CREATE TABLE LxUser (
  LxUser_ID integer PRIMARY KEY,
  LxUser_Name citext
);

CREATE TABLE GUI (
  GUI_CompName citext,
  GUI_User integer,
  GUI_Path integer
);

CREATE TABLE Panel (
  Panel_PanelID integer,
  Panel_Name citext,
  Panel_User integer,
  Panel_Language integer,
  Panel_Path integer,
  Panel_Description citext
);

CREATE TABLE Tieline2 (
  Tieline2_ID integer PRIMARY KEY,
  Tieline2_Name citext
);

CREATE TABLE Tieline2PortBinding (
  Tieline2PortBinding_ID integer PRIMARY KEY,
  Tieline2PortBinding_Tieline2 integer,
  Tieline2PortBinding_PhysLevel integer,
  Tieline2PortBinding_Port integer,
  Tieline2PortBinding_Direction integer
);

CREATE TABLE Tieline2SignalBinding (
  Tieline2SignalBinding_PortBinding integer,
  Tieline2SignalBinding_SignalType integer
);

CREATE TABLE Tieline2Path (
  Tieline2Path_ID integer PRIMARY KEY,
  Tieline2Path_SourcePhysLevel integer,
  Tieline2Path_SourceSignalType integer,
  Tieline2Path_DestinationPhysLevel integer,
  Tieline2Path_DestinationSignalType integer,
  Tieline2Path_HopCount integer,
  Tieline2Path_Cost integer
);

CREATE TABLE Tieline2PathDetail (
  Tieline2PathDetail_Tieline2Path integer,
  Tieline2PathDetail_SegmentIndex integer,
  Tieline2PathDetail_PhysLevel integer,
  Tieline2PathDetail_InputPort integer,
  Tieline2PathDetail_OutputPort integer,
  Tieline2PathDetail_InputTieline integer,
  Tieline2PathDetail_OutputTieline integer,
  Tieline2PathDetail_SignalType integer
);

CREATE TABLE Tieline2Group (
  Tieline2Group_ID integer PRIMARY KEY,
  Tieline2Group_Name citext,
  Tieline2Group_Description citext,
  Tieline2Group_Type integer
);

CREATE TABLE Tieline2GroupBinding (
  Tieline2GroupBinding_Tieline2Group integer,
  Tieline2GroupBinding_Tieline2 integer,
  Tieline2GroupBinding_VirtualLevel integer
);

CREATE TABLE Tieline2Embedded (
  Tieline2Embedded_Tieline2 integer,
  Tieline2Embedded_DownstreamPort integer
);

CREATE TABLE Tieline2Reservation (
  Tieline2Reservation_Tieline2 integer
);

CREATE TABLE XptExclusion (
  XptExclusion_PhysLevel integer,
  XptExclusion_Input integer,
  XptExclusion_Output integer
);

CREATE TABLE SysParam (
  SysParam_Name citext,
  SysParam_Value citext
);

-- The catalog's procedures, called as SELECT * FROM <name>(<args>).

CREATE FUNCTION LX_SysParamByName(p_name citext)
  RETURNS TABLE(value text)
  LANGUAGE sql STABLE AS $$
  SELECT SysParam_Value FROM SysParam WHERE SysParam_Name = p_name
$$;

CREATE FUNCTION LX_GetApplicableTielinePathsAndDetails(p_srclevel integer, p_srcsignal integer, p_dstlevel integer, p_dstsignal integer)
  RETURNS TABLE(path_id integer, src_physlevel integer, src_signaltype integer, dst_physlevel integer, dst_signaltype integer, cost integer, seg_physlevel integer, seg_signaltype integer, seg_index integer, input_port integer, output_port integer, input_tieline integer, output_tieline integer)
  LANGUAGE sql STABLE AS $$
  SELECT p.Tieline2Path_ID, p.Tieline2Path_SourcePhysLevel, p.Tieline2Path_SourceSignalType, p.Tieline2Path_DestinationPhysLevel, p.Tieline2Path_DestinationSignalType, p.Tieline2Path_Cost, d.Tieline2PathDetail_PhysLevel, d.Tieline2PathDetail_SignalType, d.Tieline2PathDetail_SegmentIndex, d.Tieline2PathDetail_InputPort, d.Tieline2PathDetail_OutputPort, d.Tieline2PathDetail_InputTieline, d.Tieline2PathDetail_OutputTieline FROM Tieline2Path p JOIN Tieline2PathDetail d ON d.Tieline2PathDetail_Tieline2Path = p.Tieline2Path_ID WHERE p.Tieline2Path_SourcePhysLevel = p_srclevel AND p.Tieline2Path_SourceSignalType = p_srcsignal AND p.Tieline2Path_DestinationPhysLevel = p_dstlevel AND p.Tieline2Path_DestinationSignalType = p_dstsignal ORDER BY p.Tieline2Path_Cost, p.Tieline2Path_ID, d.Tieline2PathDetail_SegmentIndex
$$;

CREATE FUNCTION LX_AllSrcDevices()
  RETURNS TABLE(id integer, name text)
  LANGUAGE sql STABLE AS $$
  SELECT DISTINCT d.Device_ID, d.Device_Mnemonic FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (1, 3) ORDER BY d.Device_ID
$$;

CREATE FUNCTION LX_AllDstDevices()
  RETURNS TABLE(id integer, name text)
  LANGUAGE sql STABLE AS $$
  SELECT DISTINCT d.Device_ID, d.Device_Mnemonic FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (2, 3) ORDER BY d.Device_ID
$$;

CREATE FUNCTION LX_AllCategories()
  RETURNS TABLE(id integer, name text)
  LANGUAGE sql STABLE AS $$
  SELECT Category_ID, Category_Mnemonic FROM Category ORDER BY Category_ID
$$;

CREATE FUNCTION LX_AllSrcCategories()
  RETURNS TABLE(id integer, name text)
  LANGUAGE sql STABLE AS $$
  SELECT DISTINCT g.Category_ID, g.Category_Mnemonic FROM Category g JOIN CategoryDetail cd ON cd.CategoryDetail_Category = g.Category_ID WHERE cd.CategoryDetail_Device IN (SELECT c.PhysConn_Device FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (1, 3)) ORDER BY g.Category_ID
$$;

CREATE FUNCTION LX_AllDstCategories()
  RETURNS TABLE(id integer, name text)
  LANGUAGE sql STABLE AS $$
  SELECT DISTINCT g.Category_ID, g.Category_Mnemonic FROM Category g JOIN CategoryDetail cd ON cd.CategoryDetail_Category = g.Category_ID WHERE cd.CategoryDetail_Device IN (SELECT c.PhysConn_Device FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (2, 3)) ORDER BY g.Category_ID
$$;
